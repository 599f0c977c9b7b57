#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// A copy of the upright frame with each paint's replacement warped onto its
// corners, in order (a later paint covers an earlier one).
cv::Mat PaintAtCorners(const cv::Mat& upright, const std::vector<Paint>& paints);

// The same into result, reusing its memory.
void PaintAtCorners(const cv::Mat& upright, const std::vector<Paint>& paints, cv::Mat& result);

}  // namespace ostrevim
