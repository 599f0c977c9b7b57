#pragma once

// Reproduces bit for bit the source positions OpenCV 4.6's
// cv::warpPerspective computes (its inverted matrix, its blocks of columns,
// each position in 1/32 pixel with the very double operations in its order,
// no fused multiply-add) and what its cv::remap reads for them.
// Tied to it by tests/equivalence_test.cpp and tests/tie_frames_test.cpp,
// which CTest runs at every vector level (names ending _avx512, _avx2, _sse2,
// _plain; see kernels/cpu_features.h).

#include <opencv2/core.hpp>

#include <vector>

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

// The columns among x0 .. x0 + count - 1 of target row y, as RowPositions
// takes them, where warpPerspective's denominator comes out exactly 0 (the
// horizon of the map): it then reads the source at (0, 0), a position no
// pixel there maps to. Appended to columns.
void RowHorizon(const cv::Matx33d& m, int y, int x0, int count, int blockWidth, std::vector<int>& columns);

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
