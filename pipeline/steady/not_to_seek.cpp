#include "steady/not_to_seek.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace ostrevim {
namespace {

// What has colour is grown by this many pixels: its blurred edge.
constexpr int kHiddenGrowth = 3;
// The marker with its border and some paper: its quad grown about its centre.
constexpr float kBorderGrowth = 1.5f;
// Colour beyond the paper's own (grey levels, after a 5 x 5 mean) from which
// a pixel is taken for something in front: paper and ink are grey, skin and
// most pens are not.
constexpr int kLeastChroma = 12;

}  // namespace

cv::Rect RegionAbout(const TrackedMarker& marker, cv::Size frame)
{
    const cv::Point2f centre = Centre(marker.corners);
    std::vector<cv::Point2f> grown;
    for (const cv::Point2f& c : marker.corners)
        grown.push_back(centre + (c - centre) * kBorderGrowth);
    return cv::boundingRect(grown) & cv::Rect(cv::Point(0, 0), frame);
}

// Each pixel of the mask reads the region's own pixels about it (the
// colour's mean five across, the growth seven across, both edged by the
// region as over the whole of it: OpenCV's filters on a part of a picture
// read the picture beyond the part), so any part of it is what the whole
// mask holds there.
void MaskWithin(const cv::Mat& upright, const TrackedMarker& marker, cv::Rect at, const std::vector<cv::Rect>& wanted,
                cv::Mat& mask)
{
    const cv::Rect region(cv::Point(0, 0), at.size());
    const auto grow = [&](cv::Rect r, int by) {
        return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by) & region;
    };
    // Blue and red less green, in one pass over each part.
    cv::Mat u(at.size(), CV_16S), v(at.size(), CV_16S);
    for (const cv::Rect& part : wanted) {
        const cv::Rect read = grow(part, kHiddenGrowth + 2);
        for (int y = read.y; y < read.br().y; ++y) {
            const cv::Vec3b* c = upright.ptr<cv::Vec3b>(at.y + y) + at.x;
            short* pu = u.ptr<short>(y);
            short* pv = v.ptr<short>(y);
            for (int x = read.x; x < read.br().x; ++x) {
                pu[x] = static_cast<short>(c[x][0] - c[x][1]);
                pv[x] = static_cast<short>(c[x][2] - c[x][1]);
            }
        }
    }
    cv::Mat meanU(at.size(), CV_16S), meanV(at.size(), CV_16S);
    for (const cv::Rect& part : wanted) {
        const cv::Rect mean = grow(part, kHiddenGrowth);
        cv::Mat outU = meanU(mean), outV = meanV(mean);
        cv::blur(u(mean), outU, cv::Size(5, 5));
        cv::blur(v(mean), outV, cv::Size(5, 5));
    }
    // The paper's own tint as it was when the marker's look was kept (a hand
    // over most of the region is not the paper); without one, the median over
    // the region, mostly paper and ink.
    const auto median = [](const cv::Mat& m) {
        std::vector<short> values(m.begin<short>(), m.end<short>());
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const InFrontState& state = marker.inFront;
    CV_Assert(state.tinted || (wanted.size() == 1 && wanted[0] == region));
    const int mu = state.tinted ? cvRound(state.tint.x) : median(meanU);
    const int mv = state.tinted ? cvRound(state.tint.y) : median(meanV);
    cv::Mat coloured(at.size(), CV_8UC1);
    for (const cv::Rect& part : wanted) {
        const cv::Rect tested = grow(part, kHiddenGrowth);
        for (int y = tested.y; y < tested.br().y; ++y) {
            const short* pu = meanU.ptr<short>(y);
            const short* pv = meanV.ptr<short>(y);
            uchar* m = coloured.ptr<uchar>(y);
            for (int x = tested.x; x < tested.br().x; ++x) {
                const int du = pu[x] - mu, dv = pv[x] - mv;
                m[x] = du * du + dv * dv > kLeastChroma * kLeastChroma ? 255 : 0;
            }
        }
    }
    mask.create(at.size(), CV_8UC1);
    for (const cv::Rect& part : wanted) {
        cv::Mat out = mask(part);
        cv::dilate(coloured(part), out, cv::Mat(), cv::Point(-1, -1), kHiddenGrowth);
    }
}

void NotToSeek(const cv::Mat& upright, const TrackedMarker& marker, cv::Mat& mask, cv::Rect& at)
{
    at = RegionAbout(marker, upright.size());
    if (at.empty()) {
        mask.release();
        return;
    }
    MaskWithin(upright, marker, at, {cv::Rect(cv::Point(0, 0), at.size())}, mask);
}

}  // namespace ostrevim
