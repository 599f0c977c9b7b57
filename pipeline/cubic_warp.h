#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// warpPerspective(grey, patch, matrix, patch.size(), INTER_CUBIC,
// BORDER_TRANSPARENT) for 8-bit grey pictures, up to rounding: the same sample
// positions (1/32 pixel steps) and kernel, weighted in floating point rather
// than 15-bit fixed point, so a value may differ by one level. About three
// times faster than OpenCV's general bicubic remap. patch must be allocated
// (8-bit grey); pixels whose source lies outside grey are left as they are.
void WarpCubicGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch);

}  // namespace ostrevim
