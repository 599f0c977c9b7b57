#include "local_threshold.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ostrevim {
namespace {

constexpr int kMinWindow = 15;
constexpr double kMargin = 16.0;  // grey levels: sensor noise and smooth shading stay white, not speckled
constexpr int kMeanScale = 4;     // the local mean is smooth: worked out on a picture this many times smaller
constexpr int kSmoothFrom = 720;  // rows: from here on single-pixel noise is smoothed away before comparing

}  // namespace

int LocalWindow(cv::Size frame) { return std::max(kMinWindow, std::min(frame.width, frame.height) / 10) | 1; }

cv::Mat LocalThreshold(const cv::Mat& grey)
{
    cv::Mat binary;
    if (grey.empty())
        return binary;
    cv::Mat small, mean;
    cv::resize(grey, small,
               cv::Size((grey.cols + kMeanScale - 1) / kMeanScale, (grey.rows + kMeanScale - 1) / kMeanScale), 0.0,
               0.0, cv::INTER_AREA);
    const int window = LocalWindow(grey.size()) / kMeanScale | 1;
    cv::blur(small, small, cv::Size(window, window), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::resize(small, mean, grey.size(), 0.0, 0.0, cv::INTER_LINEAR);
    cv::subtract(mean, cv::Scalar(kMargin), mean);
    // Small markers in a small frame are only a few pixels of ink; in a large
    // frame the same markers are larger and a 3 x 3 smoothing costs them nothing
    // while it saves the square finder tracing thousands of specks.
    if (grey.rows >= kSmoothFrom) {
        cv::Mat smooth;
        cv::GaussianBlur(grey, smooth, cv::Size(3, 3), 0.0);
        cv::compare(smooth, mean, binary, cv::CMP_GT);
    } else {
        cv::compare(grey, mean, binary, cv::CMP_GT);
    }
    return binary;
}

}  // namespace ostrevim
