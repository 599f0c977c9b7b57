#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// A replacement with see-through parts is painted from its colour
// premultiplied by its alpha and its coverage (BlendCubicInto).

// c a / 255, rounded, channel by channel; colour 8-bit 3-channel, alpha
// 8-bit 1-channel of its size.
cv::Mat Premultiplied(const cv::Mat& colour, const cv::Mat& alpha);

// The alpha spread over 3 channels, as the paint reads it.
cv::Mat Coverage(const cv::Mat& alpha);

// Whether some pixel of an 8-bit 1-channel alpha is not opaque.
bool SeesThrough(const cv::Mat& alpha);

}  // namespace ostrevim
