#include "neighbourhood_bounds.h"

#include "cubic_warp.h"

#include <opencv2/core/utility.hpp>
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

// StretchPatch as a table.
const std::array<uchar, 256>& StretchTable()
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[v] = uchar(Stretched(v));
        return t;
    }();
    return table;
}

cv::Mat Table(const std::array<uchar, 256>& table) { return cv::Mat(1, 256, CV_8UC1, const_cast<uchar*>(table.data())); }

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

cv::Rect ReachOfSquare(const Square& square, cv::Size frame)
{
    constexpr int kReach = 3;  // a neighbourhood spans one pixel before its position and two after
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point>(square.begin(), square.end()));
    return cv::Rect(box.x - kReach, box.y - kReach, box.width + 2 * kReach, box.height + 2 * kReach) &
           cv::Rect(cv::Point(0, 0), frame);
}

SquareBounds BoundsForSquares(const cv::Mat& upright, const cv::Mat& grey, const SquareList& squares)
{
    const size_t count = squares.size() / 4;
    std::vector<cv::Rect> reach(count);
    std::vector<int> largestFirst(count);
    for (size_t n = 0; n < count; ++n) {
        reach[n] = ReachOfSquare(SquareAt(squares, n), upright.size());
        largestFirst[n] = static_cast<int>(n);
    }
    std::stable_sort(largestFirst.begin(), largestFirst.end(),
                     [&](int a, int b) { return reach[a].area() > reach[b].area(); });
    SquareBounds out;
    out.ofSquare.assign(count, -1);
    std::vector<cv::Rect> regions;
    for (int n : largestFirst) {
        for (size_t k = 0; k < regions.size() && out.ofSquare[n] < 0; ++k)
            if ((reach[n] & regions[k]) == reach[n])
                out.ofSquare[n] = static_cast<int>(k);
        if (out.ofSquare[n] < 0) {
            out.ofSquare[n] = static_cast<int>(regions.size());
            regions.push_back(reach[n]);
        }
    }
    out.all.resize(regions.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(regions.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k)
            out.all[k] = BoundsOver(upright, grey, regions[k]);
    });
    return out;
}

NeighbourhoodBounds BoundsOver(const cv::Mat& upright, const cv::Mat& grey, cv::Rect region)
{
    CV_Assert(upright.type() == CV_8UC3 && grey.type() == CV_8UC1 && upright.size() == grey.size());
    NeighbourhoodBounds bounds;
    bounds.region = region & cv::Rect(0, 0, upright.cols, upright.rows);
    if (bounds.region.empty())
        return bounds;

    // Per pixel: the largest and smallest channel, and the farthest a channel
    // strays from grey (grey, a rounded mean of the channels, lies between them).
    cv::Mat channels[3], most, least, up, down, stray;
    cv::split(upright(bounds.region), channels);
    cv::max(channels[0], channels[1], most);
    cv::max(most, channels[2], most);
    cv::min(channels[0], channels[1], least);
    cv::min(least, channels[2], least);
    const cv::Mat g = grey(bounds.region);
    cv::subtract(most, g, up);
    cv::subtract(g, least, down);
    cv::max(up, down, stray);
    cv::LUT(BlockMax(stray), Table(SlackOfSpread()), bounds.slack);

    // Range of the neighbourhood's channels, widened by the overshoot; the
    // saturating sums clamp to 0..255 as the rounding does.
    const cv::Mat upper = BlockMax(most), lower = BlockMin(least);
    cv::Mat range, over, below, above;
    cv::subtract(upper, lower, range);
    cv::LUT(range, Table(OvershootOfRange()), over);
    cv::subtract(lower, over, below);
    cv::add(upper, over, above);
    cv::LUT(below, Table(StretchTable()), bounds.low);
    cv::LUT(above, Table(StretchTable()), bounds.high);
    CV_Assert(bounds.slack.step == bounds.low.step && bounds.low.step == bounds.high.step);  // one offset serves all three
    return bounds;
}

}  // namespace ostrevim
