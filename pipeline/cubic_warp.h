#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// cvtColor(warpPerspective(colour, matrix, INTER_CUBIC, BORDER_TRANSPARENT),
// COLOR_RGB2GRAY) for 8-bit colour pictures, pixel for pixel: the same sample
// positions, the same 15-bit weights and roundings, without the colour patch.
// patch must be allocated (8-bit grey, the size of the warp's target); pixels
// whose source lies outside colour are left as they are.
void WarpCubicToGrey(const cv::Mat& colour, const cv::Mat& matrix, cv::Mat& patch);

// The same for count taps (whole-pixel positions and remap steps, see
// RowTaps): out[i] is the grey of the warped colour at tap i, or left as it is
// when the tap's source lies outside colour.
void CubicGreyAt(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count, uchar* out);

// CubicGreyAt without the vector instructions it may use: the same values.
void CubicGreyAtPlain(const cv::Mat& colour, const int* tapX, const int* tapY, const int* steps, int count,
                      uchar* out);

}  // namespace ostrevim
