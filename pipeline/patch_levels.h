#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// Stretches an 8-bit grey patch in place so that its own dark level (a low
// percentile) becomes 0 and its light level (a high percentile) 255,
// saturated. False, leaving the patch as it was, when the two levels are too
// close to tell ink from paper.
bool NormaliseLevels(cv::Mat& patch);

}  // namespace ostrevim
