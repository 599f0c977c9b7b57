#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// warpPerspective(grey, patch, matrix, patch.size(), INTER_LINEAR,
// BORDER_TRANSPARENT) for 8-bit grey pictures: the same sample positions
// (1/32 pixel steps) and weights, without the general remap's overhead.
// patch must be allocated (8-bit grey); pixels whose 2 x 2 neighbourhood is
// not wholly inside grey are left as they are.
void WarpLinearGrey(const cv::Mat& grey, const cv::Mat& matrix, cv::Mat& patch);

}  // namespace ostrevim
