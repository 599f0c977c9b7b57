#pragma once

#include "markers/marker_set.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace ostrevim {

// The usable patterns of a marker set (null where a slot has none) with their
// squared L2 norms.
struct PatternTable {
    std::vector<const cv::Mat*> patterns;
    std::vector<int64_t> squaredNorms;
    int Count() const { return static_cast<int>(patterns.size()); }
};

PatternTable UsablePatterns(const MarkerSet& set);

// The rows of one rotation's patch made so far, in the order made, with their
// sample positions and stretched values: the first `count` of `rows`, whose
// storage is kept from square to square.
struct MadeRows {
    struct Row {
        int y;
        std::array<int, kPatternSize> fx, fy;
        std::array<uchar, kPatternSize> values;
    };
    std::vector<Row> rows;
    int count = 0;
};

// MatchPattern(StretchPatch(RectifySquare(upright, square, r)), limit): the
// same slot, and for a match the same distance, usually without the whole
// patch. The patch is made row by row with the very values the warp and the
// grey conversion give, in an order that covers it evenly early on. Per slot
// the sum of squared differences only grows as rows are added, so a slot is
// given up for certain once the rows so far put it at the limit, and the
// rotation as soon as no slot is left.
// Rotation r + 2 shows the same square turned halfway: given the rows rotation
// r made (halfTurn), it takes each value whose sample position comes out the
// same instead of making it again. The rows made here are kept in *made when
// asked for.
int MatchRotation(const cv::Mat& upright, const Square& square, int r, const PatternTable& patterns, double limit,
                  double* distance = nullptr, const MadeRows* halfTurn = nullptr, MadeRows* made = nullptr);

}  // namespace ostrevim
