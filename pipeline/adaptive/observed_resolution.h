#pragma once

#include <opencv2/core.hpp>

namespace ostrevim {

// The pattern as a square `side` pixels across would show it: brought down to
// that size and back up to its own. Patterns are returned as they are when
// the square is at least as large as they are.
cv::Mat ObservedResolution(const cv::Mat& pattern, double side);

}  // namespace ostrevim
