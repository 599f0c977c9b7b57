#include "neighbourhood_bounds.h"

#include "cubic_warp.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace ostrevim {
namespace {

// ceil(levels * weight / 32768) for levels 0..255, capped at 255.
std::array<uchar, 256> LevelsTimes(int weight)
{
    std::array<uchar, 256> table{};
    for (int levels = 0; levels < 256; ++levels)
        table[levels] = uchar(std::min<int64_t>(255, (int64_t(levels) * weight + 32767) / 32768));
    return table;
}

// Each channel's weighted sum lies within (largest magnitude sum) x spread of
// the grey one; OpenCV rounds both the same way, so each rounded channel lies
// within ceil(magnitudes * spread / 32768) levels of the grey warp's value,
// and the grey of the channels lies between the smallest and largest channel.
const std::array<uchar, 256>& SlackOfSpread()
{
    static const std::array<uchar, 256> table = LevelsTimes(CubicKernelExtremes().magnitudes);
    return table;
}

// A weighted sum of values in [l, u] lies in [l - n (u - l), u + n (u - l)]
// for n the sum of the negative weights' magnitudes; so does its rounding,
// widened to whole levels.
const std::array<uchar, 256>& OvershootOfRange()
{
    static const std::array<uchar, 256> table = LevelsTimes(CubicKernelExtremes().negatives);
    return table;
}

// Over the 4 x 4 block whose top-left pixel is at each place.
cv::Mat BlockMax(const cv::Mat& values)
{
    cv::Mat out;
    cv::dilate(values, out, cv::Mat::ones(4, 4, CV_8UC1), cv::Point(0, 0), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

cv::Mat BlockMin(const cv::Mat& values)
{
    cv::Mat out;
    cv::erode(values, out, cv::Mat::ones(4, 4, CV_8UC1), cv::Point(0, 0), 1, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

}  // namespace

NeighbourhoodBounds BoundsAround(const cv::Mat& upright, const cv::Mat& grey, const Square& square)
{
    CV_Assert(upright.type() == CV_8UC3 && grey.type() == CV_8UC1 && upright.size() == grey.size());
    constexpr int kReach = 3;  // a neighbourhood spans one pixel before its position and two after
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point>(square.begin(), square.end()));
    NeighbourhoodBounds bounds;
    bounds.region = cv::Rect(box.x - kReach, box.y - kReach, box.width + 2 * kReach, box.height + 2 * kReach) &
                    cv::Rect(0, 0, upright.cols, upright.rows);
    if (bounds.region.empty())
        return bounds;

    // Per pixel: the largest and smallest channel, and the farthest a channel strays from grey.
    const cv::Size size = bounds.region.size();
    cv::Mat most(size, CV_8UC1), least(size, CV_8UC1), stray(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y) {
        const uchar* c = upright.ptr<uchar>(bounds.region.y + y) + 3 * bounds.region.x;
        const uchar* g = grey.ptr<uchar>(bounds.region.y + y) + bounds.region.x;
        uchar *hi = most.ptr<uchar>(y), *lo = least.ptr<uchar>(y), *st = stray.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x, c += 3) {
            hi[x] = std::max({c[0], c[1], c[2]});
            lo[x] = std::min({c[0], c[1], c[2]});
            st[x] = uchar(std::max(hi[x] - g[x], g[x] - lo[x]));
        }
    }
    cv::LUT(BlockMax(stray), cv::Mat(1, 256, CV_8UC1, const_cast<uchar*>(SlackOfSpread().data())), bounds.slack);

    const cv::Mat upper = BlockMax(most), lower = BlockMin(least);
    bounds.low.create(size, CV_8UC1);
    bounds.high.create(size, CV_8UC1);
    const std::array<uchar, 256>& overshoot = OvershootOfRange();
    for (int y = 0; y < size.height; ++y) {
        const uchar *u = upper.ptr<uchar>(y), *l = lower.ptr<uchar>(y);
        uchar *lo = bounds.low.ptr<uchar>(y), *hi = bounds.high.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x) {
            const int over = overshoot[u[x] - l[x]];
            lo[x] = uchar(Stretched(std::max(l[x] - over, 0)));
            hi[x] = uchar(Stretched(std::min(u[x] + over, 255)));
        }
    }
    CV_Assert(bounds.slack.step == bounds.low.step && bounds.low.step == bounds.high.step);  // one offset serves all three
    return bounds;
}

}  // namespace ostrevim
