#include "steady/place_partly_hidden.h"

#include "steady/follow_tracked.h"
#include "steady/marker_appearance.h"
#include "steady/refine_corners.h"
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>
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

// A matched quad is placed afresh when this share of one of its sides has
// something just outside it (kOutside pixels out, at kEdgeSamples points).
constexpr int kEdgeSamples = 16;
constexpr float kOutside = 2.0f;
constexpr double kMostUnderShare = 0.2;

// Where edges may not be sought about a marker: what has colour in this
// frame, grown a little; over the frame region `at`.
void NotToSeek(const cv::Mat& upright, const TrackedMarker& marker, cv::Mat& mask, cv::Rect& at)
{
    const cv::Point2f centre = Centre(marker.corners);
    std::vector<cv::Point2f> grown;
    for (const cv::Point2f& c : marker.corners)
        grown.push_back(centre + (c - centre) * kBorderGrowth);
    at = cv::boundingRect(grown) & cv::Rect(cv::Point(0, 0), upright.size());
    if (at.empty()) {
        mask.release();
        return;
    }
    // Blue and red less green, in one pass over the region.
    cv::Mat u(at.size(), CV_16S), v(at.size(), CV_16S);
    for (int y = 0; y < at.height; ++y) {
        const cv::Vec3b* c = upright.ptr<cv::Vec3b>(at.y + y) + at.x;
        short* pu = u.ptr<short>(y);
        short* pv = v.ptr<short>(y);
        for (int x = 0; x < at.width; ++x) {
            pu[x] = static_cast<short>(c[x][0] - c[x][1]);
            pv[x] = static_cast<short>(c[x][2] - c[x][1]);
        }
    }
    cv::blur(u, u, cv::Size(5, 5));
    cv::blur(v, v, cv::Size(5, 5));
    // The paper's own tint as it was when the marker's look was kept (a hand
    // over most of the region is not the paper); without one, the median over
    // the region, mostly paper and ink.
    const auto median = [](const cv::Mat& m) {
        std::vector<short> values(m.begin<short>(), m.end<short>());
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const InFrontState& state = marker.inFront;
    const int mu = state.tinted ? cvRound(state.tint.x) : median(u), mv = state.tinted ? cvRound(state.tint.y) : median(v);
    mask.create(at.size(), CV_8UC1);
    for (int y = 0; y < at.height; ++y) {
        const short* pu = u.ptr<short>(y);
        const short* pv = v.ptr<short>(y);
        uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < at.width; ++x) {
            const int du = pu[x] - mu, dv = pv[x] - mv;
            m[x] = du * du + dv * dv > kLeastChroma * kLeastChroma ? 255 : 0;
        }
    }
    cv::dilate(mask, mask, cv::Mat(), cv::Point(-1, -1), kHiddenGrowth);
}

// Whether something lies just outside any side of the quad over a share of
// it: the edge found there may be that thing's, not the field's.
bool EdgeUnderSomething(const QuadCorners& corners, const cv::Mat& mask, cv::Rect at)
{
    if (mask.empty())
        return false;
    const cv::Point2f centre = Centre(corners);
    for (size_t k = 0; k < 4; ++k) {
        const cv::Point2f a = corners[k], b = corners[(k + 1) % 4];
        cv::Point2f outward(b.y - a.y, a.x - b.x);
        outward *= 1.0f / static_cast<float>(cv::norm(outward));
        if (outward.dot((a + b) * 0.5f - centre) < 0.0f)
            outward = -outward;
        int under = 0;
        for (int i = 0; i < kEdgeSamples; ++i) {
            const cv::Point2f p = a + (b - a) * ((i + 0.5f) / kEdgeSamples) + outward * kOutside;
            const cv::Point q(cvRound(p.x) - at.x, cvRound(p.y) - at.y);
            under += q.x >= 0 && q.y >= 0 && q.x < mask.cols && q.y < mask.rows && mask.at<uchar>(q) != 0;
        }
        if (under >= kEdgeSamples * kMostUnderShare)
            return true;
    }
    return false;
}

}  // namespace

void PlacePartlyHidden(const SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                       SteadyFrame& frame)
{
    // Each marker placed on its own, in parallel: it reads the frames and
    // its own last paint, and writes itself and its own match.
    InParallel(cv::Range(0, static_cast<int>(frame.next.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            TrackedMarker& marker = frame.next[i];
            cv::Mat hidden;
            const bool held = marker.paint < 0;
            cv::Rect at;
            NotToSeek(upright, marker, hidden, at);
            if (!held && frame.edgesBorneOut[marker.paint] && !EdgeUnderSomething(marker.corners, hidden, at)) {
                marker.whole = marker.corners;
                marker.seenWhole = true;
                continue;
            }
            const QuadCorners reference = marker.seenWhole ? marker.whole : marker.corners;
            std::optional<VisibleCorners> placed = RefinedVisibleCorners(grey, marker.corners, reference, hidden, at);
            // Another start can only win with more sides than shown already.
            const auto allShown = [&] { return placed && placed->sidesShown == 4; };
            const auto consider = [&](const QuadCorners& from, bool lookToo) {
                if (allShown())
                    return;
                if (const auto other = RefinedVisibleCorners(grey, from, reference, hidden, at);
                    other && (!placed || other->sidesShown > placed->sidesShown) &&
                    (!lookToo || LikenessAt(grey, other->corners, marker.appearance) >=
                                     LikenessAt(grey, placed ? placed->corners : marker.corners, marker.appearance)))
                    placed = other;
            };
            if (const TrackedMarker* last = LastFrameOf(tracker, marker.id)) {
                if (!held && !allShown())
                    if (const auto& followed =
                            FollowedFromLast(tracker, grey, frame, static_cast<size_t>(last - tracker.markers.data())))
                        consider(*followed, false);
                // Where the flow went astray by more than the edges may move it
                // (its features crowded on one part of the marker), the marker
                // may still lie about where it was; but while the camera sweeps,
                // the sides along the sweep show wherever they are sought, so
                // there its look must bear it out as well as where it is now.
                consider(last->corners, true);
            }
            if (!placed)
                continue;
            marker.corners = placed->corners;
            if (placed->sidesShown == 4) {
                marker.whole = placed->corners;
                marker.seenWhole = true;
            }
            if (!held) {
                frame.matched[marker.paint].corners = placed->corners;
                marker.filter.value = placed->corners;
            }
        }
    });
}

}  // namespace ostrevim
