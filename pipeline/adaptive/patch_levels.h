#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// Divides an 8-bit grey patch in place by its paper's light, estimated
// as a closing (the ink of glyph blocks narrower than half the patch filled
// in with the surrounding paper): a shadow edge across the paper no longer
// shows, ink stays at its share of the paper's brightness.
void EvenOutLight(cv::Mat& patch);

// Stretches an 8-bit grey patch in place so that its own dark level (a low
// percentile) becomes 0 and its light level (a high percentile) 255,
// saturated. False, leaving the patch as it was, when the two levels are too
// close to tell ink from paper.
bool NormaliseLevels(cv::Mat& patch);

}  // namespace ostrevim
