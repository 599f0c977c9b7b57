#include "adaptive/local_threshold.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

constexpr int kMinWindow = 15;
constexpr int kWindowShare = 30;  // of the shorter side: a small marker's thin border, smeared, stays dark
constexpr double kMargin = 6.0;   // grey levels: a smeared border in a dim part is only a few levels darker
constexpr int kSmoothFrom = 720;  // rows: from here on single-pixel noise is smoothed away before comparing
constexpr int kBands = 4;         // row bands worked on in parallel

// Rows [from, to) of the binary picture, worked out from those rows of the
// source and enough rows around them that the result is the whole picture's.
void ThresholdRows(const cv::Mat& source, cv::Mat& binary, int from, int to, int window, cv::Mat& mean)
{
    const int reach = window / 2;  // the mean's half window
    const int top = std::max(0, from - reach), bottom = std::min(source.rows, to + reach);
    const cv::Mat rows = source.rowRange(top, bottom);
    // cv::adaptiveThreshold's mean (MEAN_C, THRESH_BINARY); the isolated
    // border makes the view of the rows their own picture.
    cv::boxFilter(rows, mean, CV_8U, cv::Size(window, window), cv::Point(-1, -1), true,
                  cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    // Then its test, pixel - mean > -ceil(margin), as mean <= pixel + ceil(margin) - 1
    // (the sum saturated at 255, above any mean), in one pass of vector code
    // straight into the band's rows.
    const int slack = static_cast<int>(std::ceil(kMargin)) - 1;
    const cv::v_uint8x16 slackAll = cv::v_setall_u8(static_cast<uchar>(slack));
    for (int y = from; y < to; ++y) {
        const uchar *m = mean.ptr<uchar>(y - top), *p = source.ptr<uchar>(y);
        uchar* out = binary.ptr<uchar>(y);
        int x = 0;
        for (; x + 16 <= source.cols; x += 16)
            cv::v_store(out + x, cv::v_load(m + x) <= cv::v_load(p + x) + slackAll);
        for (; x < source.cols; ++x)
            out[x] = m[x] <= p[x] + slack ? 255 : 0;
    }
}

}  // namespace

int LocalWindow(cv::Size frame) { return std::max(kMinWindow, std::min(frame.width, frame.height) / kWindowShare) | 1; }

cv::Mat LocalThreshold(const cv::Mat& grey)
{
    cv::Mat binary;
    LocalThresholdWork work;
    LocalThreshold(grey, binary, work);
    return binary;
}

void LocalThreshold(const cv::Mat& grey, cv::Mat& binary, LocalThresholdWork& work)
{
    LocalThreshold(grey, LocalWindow(grey.size()), binary, work);
}

void LocalThreshold(const cv::Mat& grey, int window, cv::Mat& binary, LocalThresholdWork& work)
{
    LocalThresholdOfSource(ThresholdSource(grey, work.smoothed), window, binary, work);
}

const cv::Mat& ThresholdSource(const cv::Mat& grey, cv::Mat& smoothed)
{
    // Small markers in a small frame are only a few pixels of ink; in a large
    // frame the same markers are larger and a 3 x 3 smoothing costs them nothing
    // while it saves the square finder tracing thousands of specks.
    if (grey.empty() || grey.rows < kSmoothFrom)
        return grey;
    cv::GaussianBlur(grey, smoothed, cv::Size(3, 3), 0.0);
    return smoothed;
}

void LocalThresholdOfSource(const cv::Mat& source, int window, cv::Mat& binary, LocalThresholdWork& work)
{
    if (source.empty()) {
        binary.release();
        return;
    }
    binary.create(source.size(), CV_8UC1);
    const int bands = std::clamp(source.rows / (4 * window), 1, kBands);
    work.bands.resize(bands);
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b)
            ThresholdRows(source, binary, source.rows * b / bands, source.rows * (b + 1) / bands, window,
                          work.bands[b].mean);
    });
}

}  // namespace ostrevim
