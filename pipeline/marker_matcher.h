#pragma once

#include "square_rotation.h"

#include <opencv2/core.hpp>

namespace ostrevim {

constexpr double kMatchLimit = 0.28;

// The square, seen in rotation r, flattened into a new 200 x 200 grey patch.
cv::Mat RectifySquare(const cv::Mat& upright, const Square& square, int r);

// Contrast stretch in place: p -> 4p - 256, saturated.
void StretchPatch(cv::Mat& patch);

// The slot (1..3) whose pattern is nearest to the patch by relative L2
// distance, if that distance is below limit; else 0. Ties go to the lower
// slot; slots without a usable pattern are skipped. The best distance found
// is stored in *distance when asked for.
int MatchPattern(const cv::Mat& patch, double limit, double* distance = nullptr);

}  // namespace ostrevim
