#include "steady/place_partly_hidden.h"

#include "steady/follow_tracked.h"
#include "steady/marker_appearance.h"
#include "steady/not_to_seek.h"
#include "steady/refine_corners.h"
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace ostrevim {
namespace {

// A matched quad is placed afresh when this share of one of its sides has
// something just outside it (kOutside pixels out, at kEdgeSamples points).
constexpr int kEdgeSamples = 16;
constexpr float kOutside = 2.0f;
constexpr double kMostUnderShare = 0.2;

// The points just outside the quad's sides that are looked at, kEdgeSamples
// a side, in frame pixels.
std::array<cv::Point, 4 * kEdgeSamples> OutsidePoints(const QuadCorners& corners)
{
    std::array<cv::Point, 4 * kEdgeSamples> points;
    const cv::Point2f centre = Centre(corners);
    for (size_t k = 0; k < 4; ++k) {
        const cv::Point2f a = corners[k], b = corners[(k + 1) % 4];
        cv::Point2f outward(b.y - a.y, a.x - b.x);
        outward *= 1.0f / static_cast<float>(cv::norm(outward));
        if (outward.dot((a + b) * 0.5f - centre) < 0.0f)
            outward = -outward;
        for (int i = 0; i < kEdgeSamples; ++i) {
            const cv::Point2f p = a + (b - a) * ((i + 0.5f) / kEdgeSamples) + outward * kOutside;
            points[k * kEdgeSamples + i] = cv::Point(cvRound(p.x), cvRound(p.y));
        }
    }
    return points;
}

// Whether something lies just outside any side of the quad over a share of
// it: the edge found there may be that thing's, not the field's.
bool EdgeUnderSomething(const QuadCorners& corners, const cv::Mat& mask, cv::Rect at)
{
    if (mask.empty())
        return false;
    const auto points = OutsidePoints(corners);
    for (size_t k = 0; k < 4; ++k) {
        int under = 0;
        for (int i = 0; i < kEdgeSamples; ++i) {
            const cv::Point q = points[k * kEdgeSamples + i] - at.tl();
            under += q.x >= 0 && q.y >= 0 && q.x < mask.cols && q.y < mask.rows && mask.at<uchar>(q) != 0;
        }
        if (under >= kEdgeSamples * kMostUnderShare)
            return true;
    }
    return false;
}

// EdgeUnderSomething on the marker's mask (NotToSeek), the mask worked out
// only about the points looked at, each side's in a box of its own: the same
// answer. For a marker with a tint.
bool EdgeUnderSomethingSeen(const cv::Mat& upright, const TrackedMarker& marker)
{
    const cv::Rect at = RegionAbout(marker, upright.size());
    if (at.empty())
        return false;
    const auto points = OutsidePoints(marker.corners);
    std::vector<cv::Rect> wanted;
    for (size_t k = 0; k < 4; ++k) {
        const cv::Rect box = cv::boundingRect(std::vector<cv::Point>(points.begin() + k * kEdgeSamples,
                                                                     points.begin() + (k + 1) * kEdgeSamples));
        const cv::Rect part = (box - at.tl()) & cv::Rect(cv::Point(0, 0), at.size());
        if (!part.empty())
            wanted.push_back(part);
    }
    if (wanted.empty())
        return false;
    cv::Mat mask;
    MaskWithin(upright, marker, at, wanted, mask);
    return EdgeUnderSomething(marker.corners, mask, at);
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
            // A match the edges bear out is kept as it is unless something lies
            // beside it; with a tint, only that much of the mask is worked out
            // first.
            const bool borneOut = !held && frame.edgesBorneOut[marker.paint];
            const bool tinted = marker.inFront.tinted;
            bool whole = borneOut && tinted && !EdgeUnderSomethingSeen(upright, marker);
            if (!whole) {
                NotToSeek(upright, marker, hidden, at);
                whole = borneOut && !tinted && !EdgeUnderSomething(marker.corners, hidden, at);
            }
            if (whole) {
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
