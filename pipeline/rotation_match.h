#pragma once

#include "neighbourhood_bounds.h"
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
// same slot, and for a match the same distance, without making the whole
// patch in colour. Every step only ever rules out what cannot match:
// - Each patch pixel's stretched value is bounded, first roughly from the
//   range of its neighbourhood's channels (bounds.low/high), then closely from
//   the exact bicubic warp of the grey picture give or take bounds.slack.
//   Where the range closes (as it mostly does: the stretch saturates below 65
//   and above 127) the value is exact.
// - Rows are added in an order that covers the patch evenly early on; per slot
//   the exact pixels' squared differences plus the least the open ones can
//   add only grow, so a slot is given up for certain once that lower bound
//   reaches the limit, and the rotation as soon as no slot is left. The rough
//   look runs first over all rows, the close one only if it leaves a slot.
// - The pixels still open are warped in colour by OpenCV's own remap with the
//   positions warpPerspective computes, and the distances finished exactly.
int MatchRotation(const cv::Mat& upright, const cv::Mat& grey, const NeighbourhoodBounds& bounds, const Square& square,
                  int r, const PatternTable& patterns, double limit, double* distance = nullptr);

}  // namespace ostrevim
