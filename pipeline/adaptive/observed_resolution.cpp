/*
 * Shrinks a pattern to a square's rounded side and enlarges it again, so detail too fine for that
 * side is lost.
 */
#include "adaptive/observed_resolution.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ostrevim {

cv::Mat ObservedResolution(const cv::Mat& pattern, double side)
{
    const int size = std::max(2, static_cast<int>(std::lround(side)));
    // The result shares the caller's pixels here.
    if (size >= pattern.cols)
        return pattern;
    cv::Mat small, back;
    cv::resize(pattern, small, cv::Size(size, size), 0.0, 0.0, cv::INTER_LINEAR);
    cv::resize(small, back, pattern.size(), 0.0, 0.0, cv::INTER_LINEAR);
    return back;
}

}  // namespace ostrevim
