#pragma once

#include "marker_set.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>

namespace ostrevim {

// The usable patterns of a marker set (null where a slot has none) with their
// squared L2 norms.
struct PatternTable {
    std::array<const cv::Mat*, kSlotCount> patterns{};
    std::array<int64_t, kSlotCount> squaredNorms{};
};

PatternTable UsablePatterns(const MarkerSet& set);

// MatchPattern(StretchPatch(RectifySquare(upright, square, r)), limit): the
// same slot, and for a match the same distance, usually without the whole
// patch. The patch is made row by row with the very values the warp and the
// grey conversion give, in an order that covers it evenly early on. Per slot
// the sum of squared differences only grows as rows are added, so a slot is
// given up for certain once the rows so far put it at the limit, and the
// rotation as soon as no slot is left.
int MatchRotation(const cv::Mat& upright, const Square& square, int r, const PatternTable& patterns, double limit,
                  double* distance = nullptr);

}  // namespace ostrevim
