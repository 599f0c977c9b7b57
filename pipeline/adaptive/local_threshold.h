#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// The local-mean window for a frame: about a thirtieth of its shorter side, odd,
// never below 15 pixels.
int LocalWindow(cv::Size frame);

// 255 where a grey pixel is above the mean of its LocalWindow neighbourhood
// less a small margin, 0 elsewhere: paper stays white in a shadow or a dim
// corner, where one fixed threshold turns it black.
cv::Mat LocalThreshold(const cv::Mat& grey);

}  // namespace ostrevim
