#pragma once

#include "adaptive/adaptive_match.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

namespace ostrevim {

// Squares with a mean side below this are small markers' fields (printed
// 16-48 px): a pixel off at a corner, or a blurred pixel of their border, is
// a good share of them, so they are looked at by the stages below.
constexpr double kSmallSide = 36.0;

using FieldCorners = std::array<cv::Point2f, 4>;

// The field's corners to a fraction of a pixel, in the square's order: along
// each side the fall from the field's white margin to the dark border is
// found across the side, a line is fitted to those points and neighbouring
// lines are intersected. Nothing when a side shows no straight falling edge
// near the square's own, as clutter mostly does.
std::optional<FieldCorners> SmallFieldCorners(const cv::Mat& grey, const Square& square);

// Whether a dark border lies evenly around the field: on each side the
// border is darker than the paper beyond it, by about as much as on the
// others. A glyph-like blot or a checkerboard corner has light on some side.
bool EvenBorderAround(const cv::Mat& grey, const FieldCorners& field);

// How a small square fared (nothing at all for a quad thinner than a
// steeply tilted field, or with opposite sides of very different lengths,
// which a far marker does not show): corners refined or only traced, border even,
// patch not too flat, and its nearest pattern (rotation, slot 1..), with the
// distance to it and to the next nearest slot or turn. A field within 0.5
// of a pattern, clearly nearer than any other, has its corners moved by
// fractions of a pixel towards it, taken when that brings it below 0.26,
// still clearly nearer than any other.
struct SmallJudgement {
    bool refined = false, border = false, levelled = false, fitted = false;
    int rotation = 0, slot = 0;
    double best = 1e3, second = 1e3;
};
SmallJudgement JudgeSmallSquare(const cv::Mat& grey, const Square& square, const AdaptivePatterns& patterns);

// The matches of a small square: its field flattened from the sub-pixel
// corners and compared at the resolution it was seen at. Taken only when the
// border is even and the nearest pattern in its rotation is clearly nearer
// than any other slot or turn.
std::vector<SquareMatch> SmallSquareMatch(const cv::Mat& grey, const Square& square, int index,
                                          const AdaptivePatterns& patterns);

}  // namespace ostrevim
