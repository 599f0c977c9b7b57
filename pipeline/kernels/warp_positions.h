#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// Source positions are rounded to 1/32 pixel, as OpenCV's warps do.
constexpr int kTabBits = 5;
constexpr int kTabSize = 1 << kTabBits;

// The patch-to-source map of a warpPerspective matrix, inverted as
// warpPerspective inverts it.
cv::Matx33d PatchToSource(const cv::Mat& matrix);

// warpPerspective works through its target in blocks of this many columns,
// and each block's first position enters the arithmetic: positions that must
// come out bit for bit the same are computed block by block too.
int WarpBlockWidth(cv::Size target);

// The source positions of target row y, columns x0 .. x0 + count - 1, in 1/32
// pixels, exactly as warpPerspective computes them for a target whose blocks
// are blockWidth columns wide (saturated to the int range).
void RowPositions(const cv::Matx33d& m, int y, int x0, int count, int blockWidth, int* fx, int* fy);

// What remap reads for a position: the whole-pixel part as warpPerspective
// hands it on (saturated to 16 bits) and the index of the 1/32 step.
struct SourceTap {
    int x, y;
    int step;  // (y step) * 32 + (x step)
};

inline SourceTap TapOf(int fx, int fy)
{
    return {cv::saturate_cast<short>(fx >> kTabBits), cv::saturate_cast<short>(fy >> kTabBits),
            (fy & (kTabSize - 1)) * kTabSize + (fx & (kTabSize - 1))};
}

// TapOf for a row of positions at once.
void RowTaps(const int* fx, const int* fy, int count, int* x, int* y, int* step);

}  // namespace ostrevim
