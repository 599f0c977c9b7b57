/*
 * Brings frames of other depths and channel counts to 8-bit, three-channel form, depth first so
 * that the channel step handles 8-bit samples alone, and tests frame size separately.
 */
#include "frame_format.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {
namespace {

double DepthScale(int depth)
{
    // convertTo rounds and saturates, so negative samples become 0; 65535 / 257 gives exactly 255.
    switch (depth) {
    case CV_16U: return 1.0 / 257.0;
    case CV_16S: return 1.0 / 128.0;
    case CV_32S: return 1.0 / 8421504.0;  // 2^31 / 255, roughly
    case CV_32F:
    case CV_64F: return 255.0;
    default: return 1.0;
    }
}

}  // namespace

cv::Mat AsColourFrame(const cv::Mat& frame)
{
    // The returned header shares the caller's pixels, so writing through it changes the frame.
    if (frame.empty() || frame.type() == CV_8UC3)
        return frame;

    cv::Mat eight;
    if (frame.depth() == CV_8U)
        eight = frame;
    else
        frame.convertTo(eight, CV_8U, DepthScale(frame.depth()));

    cv::Mat colour;
    switch (eight.channels()) {
    case 1: cv::cvtColor(eight, colour, cv::COLOR_GRAY2BGR); break;
    case 3: colour = eight; break;
    case 4: cv::cvtColor(eight, colour, cv::COLOR_BGRA2BGR); break;  // drops the 4th, keeps the order
    default: {
        cv::Mat first;
        cv::extractChannel(eight, first, 0);
        cv::cvtColor(first, colour, cv::COLOR_GRAY2BGR);
    }
    }
    return colour;
}

bool FrameTooLarge(const cv::Mat& frame) { return frame.cols > kMaxFrameSide || frame.rows > kMaxFrameSide; }

}  // namespace ostrevim
