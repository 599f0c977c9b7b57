#include "local_threshold.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ostrevim {
namespace {

constexpr int kMinWindow = 15;
constexpr double kMargin = 8.0;  // grey levels: flat regions come out mostly white, not speckled

}  // namespace

int LocalWindow(cv::Size frame) { return std::max(kMinWindow, std::min(frame.width, frame.height) / 10) | 1; }

cv::Mat LocalThreshold(const cv::Mat& grey)
{
    cv::Mat binary;
    if (grey.empty())
        return binary;
    cv::adaptiveThreshold(grey, binary, 255.0, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, LocalWindow(grey.size()),
                          kMargin);
    return binary;
}

}  // namespace ostrevim
