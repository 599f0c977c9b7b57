#include "steady/pair_matches.h"

#include "steady/follow_tracked.h"
#include "steady/matches_on_edges.h"
#include "steady/refine_corners.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace ostrevim {
namespace {

// A match is the marker painted in the last frame when its centre lies
// within this share of that marker's size of the last one's.
constexpr double kSameMarkerReach = 0.75;
// A marker matched again after being held by the flow keeps its filter when
// every corner is still within this many pixels of the filter's last corners
// (a still marker missed for a frame or two); otherwise the match is taken
// as it is, and the filter starts afresh from it.
constexpr double kResumeReach = 1.0;

double Size(const QuadCorners& q)
{
    return std::sqrt(std::abs(cv::contourArea(std::vector<cv::Point2f>(q.begin(), q.end()))));
}

// For each tracked marker, the index of the detected paint that is that
// marker again, or -1: nearest pairs first, one paint per marker.
std::vector<int> PairWithMarkers(const std::vector<TrackedMarker>& markers, const std::vector<Paint>& paints)
{
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t t = 0; t < markers.size(); ++t) {
        const double reach = kSameMarkerReach * Size(markers[t].corners);
        for (size_t p = 0; p < paints.size(); ++p) {
            const double apart = cv::norm(Centre(paints[p].corners) - Centre(markers[t].corners));
            if (paints[p].slot == markers[t].slot && apart <= reach)
                pairs.emplace_back(apart, t, p);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> paintOf(markers.size(), -1);
    std::vector<bool> taken(paints.size(), false);
    for (const auto& [apart, t, p] : pairs) {
        if (paintOf[t] >= 0 || taken[p])
            continue;
        paintOf[t] = static_cast<int>(p);
        taken[p] = true;
    }
    return paintOf;
}

bool Near(const QuadCorners& a, const QuadCorners& b, double reach)
{
    for (size_t k = 0; k < 4; ++k)
        if (cv::norm(a[k] - b[k]) > reach)
            return false;
    return true;
}

// Whether b's corners lie nearest a's in the same order, not turned by a
// quarter or half turn (a symmetric pattern matched in another turn).
bool SameTurn(const QuadCorners& a, const QuadCorners& b)
{
    const auto apart = [&](size_t shift) {
        double sum = 0.0;
        for (size_t k = 0; k < 4; ++k)
            sum += cv::norm(a[k] - b[(k + shift) % 4]);
        return sum;
    };
    return apart(0) <= std::min({apart(1), apart(2), apart(3)});
}

}  // namespace

void PairMatches(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                 const std::vector<SquareMatch>& matches, FreshPaints fresh, SteadyFrame& frame)
{
    frame.matched = std::move(fresh.paints);
    frame.edgesBorneOut = std::move(fresh.edgesBorneOut);
    std::vector<bool> followed(frame.matched.size(), false);
    for (int p : PairWithMarkers(tracker.markers, frame.matched))
        if (p >= 0)
            followed[p] = true;
    MatchesOnEdges(grey, squares, matches, followed, frame.matched, frame.edgesBorneOut);
    frame.paintOf = PairWithMarkers(tracker.markers, frame.matched);
    FollowTracked(tracker, grey, frame);
    std::vector<bool> paired(frame.matched.size(), false);
    for (size_t t = 0; t < tracker.markers.size(); ++t) {
        if (frame.paintOf[t] < 0)
            continue;
        TrackedMarker marker = tracker.markers[t];
        Paint& paint = frame.matched[frame.paintOf[t]];
        paired[frame.paintOf[t]] = true;
        // Where the picture does not bear the square's corners out, the
        // square's own lie up to a few pixels inside the field: the flow
        // from the last paint is nearer, while it stays by the square.
        if (!frame.edgesBorneOut[frame.paintOf[t]])
            if (const auto& followed = FollowedFromLast(tracker, grey, frame, t);
                followed && Near(*followed, paint.corners, kRefineAgreement))
                paint.corners = *followed;
        if (marker.heldFrames > 0 && !Near(paint.corners, marker.filter.value, kResumeReach))
            ResetFilter(marker.filter);  // the match wins over the flow's estimate
        if (!SameTurn(paint.corners, marker.corners)) {
            ResetFilter(marker.filter);  // corner k is no longer the same corner
            marker.inFront = InFrontState();
        }
        paint.corners = FilterCorners(marker.filter, paint.corners, tracker.frameRate);
        marker.corners = paint.corners;
        marker.heldFrames = 0;
        marker.paint = frame.paintOf[t];
        frame.next.push_back(std::move(marker));
    }
    for (size_t p = 0; p < frame.matched.size(); ++p) {
        if (paired[p])
            continue;
        TrackedMarker marker;
        marker.id = tracker.nextId++;
        marker.slot = frame.matched[p].slot;
        marker.corners = FilterCorners(marker.filter, frame.matched[p].corners, tracker.frameRate);
        frame.matched[p].corners = marker.corners;
        marker.paint = static_cast<int>(p);
        frame.next.push_back(std::move(marker));
    }
}

}  // namespace ostrevim
