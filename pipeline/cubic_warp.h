#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// warpPerspective(grey, patch, matrix, patch.size(), INTER_CUBIC,
// BORDER_TRANSPARENT) for 8-bit grey pictures, pixel for pixel: the same
// sample positions, the same 15-bit weights and rounding, without the general
// remap's overhead. patch must be allocated (8-bit grey); pixels whose source
// lies outside grey are left as they are.
void WarpCubicGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch);

// The warped values at count taps (whole-pixel positions and remap steps,
// see RowTaps) whose 4 x 4 neighbourhoods all lie wholly inside grey.
void CubicGreyAt(const cv::Mat& grey, const int* tapX, const int* tapY, const int* steps, int count, uchar* out);

// Over every kernel of the table, in units of 1/32768: the largest sum of the
// weights' magnitudes (how far a weighted sum can move when every neighbour
// moves by one level) and the largest sum of the negative weights' magnitudes
// (how far it can overshoot the range of its neighbours, per level of range).
struct CubicWeightExtremes {
    int magnitudes;
    int negatives;
};
CubicWeightExtremes CubicKernelExtremes();

}  // namespace ostrevim
