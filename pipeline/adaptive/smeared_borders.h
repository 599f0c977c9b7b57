#pragma once

#include "marker_matcher.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// Where a border's outer edge was traced but the field worked out inside it
// (AddFieldsInsideBorders) matched nothing: smeared by motion, a marker's
// thin paper margin takes part of the backdrop's darkness, the traced edge
// lies a few pixels outside the print and the field worked out from it as
// far outside its own margin, beyond the reach of CornersOnEdges. That field
// drawn in towards its centre by each of these shares, where its sides then
// lie on printed edges, gives the corners where those edges meet.
constexpr double kSmearedShrinks[] = {0.85, 0.78};

// The squares on printed edges inside the unmatched worked-out fields (from
// number `outlined` on) of a mean side from kLeastSmearedSide to
// kMostSmearedSide, clear of every matched square, each quadrilateral once.
// Smaller fields are the second look's; a larger marker's border is wide
// enough that a smear of a few pixels leaves its margin light.
constexpr double kLeastSmearedSide = 30.0;
constexpr double kMostSmearedSide = 100.0;
SquareList FieldsWithinSmearedBorders(const cv::Mat& grey, const SquareList& squares,
                                      const std::vector<std::vector<SquareMatch>>& found, size_t outlined);

// Those squares matched as the first ones are (AdaptiveMatch, then
// CornersOnEdges), a match kept only where matching moved no corner more
// than a few pixels, painted where the edges met, and of overlapping matches
// only the nearest; appended to the list, their matches to `found`. The
// first look's squares and matches stay as they are.
void LookWithinSmearedBorders(const cv::Mat& grey, SquareList& squares, std::vector<std::vector<SquareMatch>>& found,
                              size_t outlined);

}  // namespace ostrevim
