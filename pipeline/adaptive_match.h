#pragma once

#include "marker_matcher.h"
#include "marker_set.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace ostrevim {

// Squares are compared on a grid of this many pixels a side: fine enough for
// 4 x 4-cell glyphs, coarse enough to warp every square cheaply.
constexpr int kAdaptiveSize = 40;

// The usable patterns brought down to kAdaptiveSize (empty where a slot has none).
using AdaptivePatterns = std::array<cv::Mat, kSlotCount>;
AdaptivePatterns AdaptivePatternsOf(const MarkerSet& set);

// The square flattened from the grey frame into a kAdaptiveSize patch in
// rotation 0, pixel centres mapped so that a quarter turn of the patch is
// exactly the next rotation.
cv::Mat FlattenSquare(const cv::Mat& grey, const Square& square);

// Every rotation in which square number `index` shows a marker, in rotation
// order: the flattened patch with its light evened out (EvenOutLight) and
// normalised to its own levels (NormaliseLevels),
// compared with each pattern at the square's observed resolution by relative
// L2 distance; the nearest slot below kMatchLimit, ties to the lower slot.
std::vector<SquareMatch> AdaptiveMatch(const cv::Mat& grey, const Square& square, int index,
                                       const AdaptivePatterns& patterns);

// AdaptiveMatch for every square of the list (in parallel), by square. The
// squares from number `outlined` on are fields worked out from others
// (AddFieldsInsideBorders); one lying wholly inside a square already matched
// is the inner part of a recognised field and is not looked at.
std::vector<std::vector<SquareMatch>> AdaptiveMatchSquares(const cv::Mat& grey, const SquareList& squares,
                                                           size_t outlined);

}  // namespace ostrevim
