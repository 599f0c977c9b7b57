#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// Source positions are rounded to 1/32 pixel, as OpenCV's warps do.
constexpr int kTabBits = 5;
constexpr int kTabSize = 1 << kTabBits;

// The patch-to-source map of a warpPerspective matrix, inverted as
// warpPerspective inverts it.
cv::Matx33d PatchToSource(const cv::Mat& matrix);

// The source positions of patch row y, in 1/32 pixels, rounded to nearest as
// warpPerspective computes them. Positions beyond the int range come out as
// INT_MIN, far outside the picture, where OpenCV's saturation puts them too.
void RowPositions(const cv::Matx33d& m, int y, int count, int* fx, int* fy);

}  // namespace ostrevim
