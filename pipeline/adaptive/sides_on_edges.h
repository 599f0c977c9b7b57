#pragma once

#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <optional>

namespace ostrevim {

// Squares with a mean side below this have too few pixels along each side to
// fit its edge; the small-marker stages judge their border and corners.
constexpr double kLeastEdgeSide = 20.0;

// A matched square's corners where its sides' printed edges meet: along each
// side, the edge between the field's light margin and the dark border (the
// grey falling outwards) is found over most of its length, a straight line is
// fitted to it, and neighbouring lines are crossed. Nothing when a side shows
// no such straight edge, or the lines meet far from the square's corners: an
// outline bent round a finger, a pen or a shadow's edge, or a dark blot with
// no light margin, is not a field.
std::optional<Square> CornersOnEdges(const cv::Mat& grey, const Square& square);

}  // namespace ostrevim
