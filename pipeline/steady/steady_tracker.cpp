#include "steady/steady_tracker.h"

#include "steady/desk_motion.h"
#include "steady/follow_marker.h"
#include "steady/marker_appearance.h"
#include "steady/one_paint_per_marker.h"
#include "steady/refine_corners.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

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

cv::Point2f Centre(const QuadCorners& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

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

bool OnAnyOf(const QuadCorners& corners, const std::vector<Paint>& paints)
{
    for (const Paint& paint : paints)
        if (OnOneMarker(corners, paint.corners))
            return true;
    return false;
}

int SecondsAsFrames(const SteadyTracker& tracker, double seconds)
{
    return std::max(1, static_cast<int>(std::lround(seconds * tracker.frameRate)));
}

// The markers painted in this frame that were also painted when the anchors
// were taken, as (then, now) corner lists.
void CommonMarkers(const std::vector<AnchorMarker>& anchors, const std::vector<TrackedMarker>& now,
                   std::vector<QuadCorners>& then, std::vector<QuadCorners>& current)
{
    then.clear();
    current.clear();
    for (const AnchorMarker& anchor : anchors)
        for (const TrackedMarker& marker : now)
            if (marker.id == anchor.id) {
                then.push_back(anchor.corners);
                current.push_back(marker.corners);
            }
}

std::vector<AnchorMarker> AnchorsOf(const std::vector<TrackedMarker>& markers)
{
    std::vector<AnchorMarker> anchors;
    for (const TrackedMarker& marker : markers)
        anchors.push_back({marker.id, marker.corners});
    return anchors;
}

// Markers that were away, or that the flow lost this frame (`leaving`),
// carried to this frame by the desk's motion since their anchors: the
// markers painted with them then that are painted now (`next`). Each one
// wholly back in the picture is painted where its look is borne out
// (appended to held and to next), and so is one lost in the picture, but
// only within kMostLookSeconds and while the flow could have held it; the
// others stay away a while. One that none of its anchors reaches is let go,
// as is one a paint already lies on (it is that paint's).
void CarryAway(SteadyTracker& tracker, const cv::Mat& grey, std::vector<AwayMarker> leaving,
               const std::vector<Paint>& paints, std::vector<Paint>& held, std::vector<TrackedMarker>& next)
{
    std::vector<AwayMarker> away = std::move(leaving);
    away.insert(away.end(), tracker.away.begin(), tracker.away.end());
    tracker.away.clear();
    if (away.empty())
        return;
    const std::vector<AnchorMarker> nowAnchors = AnchorsOf(next);
    std::vector<QuadCorners> then, now;
    for (AwayMarker& marker : away) {
        CommonMarkers(marker.anchors, next, then, now);
        if (then.empty())
            continue;
        // Where the desk's motion since the anchors is not one affine motion
        // (the camera looks another way), the marker waits where it was.
        marker.motion = cv::Point2f();
        if (const std::optional<cv::Matx33d> motion = DeskMotion(then, now)) {
            const QuadCorners carried = Moved(*motion, marker.anchorCorners);
            marker.motion = Centre(carried) - Centre(marker.corners);
            marker.corners = carried;
            // Anchored afresh on the markers painted now once they are not
            // those of the anchors, so that a marker found or lost since counts.
            if (then.size() != marker.anchors.size() || now.size() != next.size()) {
                marker.anchors = nowAnchors;
                marker.anchorCorners = carried;
            }
        }
        const QuadCorners& carried = marker.corners;
        if (++marker.frames > SecondsAsFrames(tracker, kMostAwaySeconds) || OnAnyOf(carried, paints) ||
            OnAnyOf(carried, held))
            continue;
        if (!WhollyInside(carried, grey.size())) {
            marker.wentOut = true;
            tracker.away.push_back(marker);
            continue;
        }
        // In the picture: back from beyond its edge, or lost in it by the
        // flow and looked for only briefly, and only while it could be held.
        const int sinceMatched = marker.heldWhenLost + marker.frames;
        if (!marker.wentOut && (sinceMatched > MostHeldFrames(tracker) ||
                                marker.frames > SecondsAsFrames(tracker, kMostLookSeconds)))
            continue;
        const auto found = FindByAppearance(grey, carried, marker.appearance, marker.motion);
        if (!found || found->likeness < kLeastLikeness || OnAnyOf(found->corners, paints) ||
            OnAnyOf(found->corners, held)) {
            if (++marker.framesInView < MostHeldFrames(tracker))
                tracker.away.push_back(marker);
            continue;
        }
        TrackedMarker back;
        back.id = tracker.nextId++;
        back.slot = marker.slot;
        back.corners = found->corners;
        if (const auto refined = RefinedCorners(grey, back.corners))
            back.corners = *refined;
        back.heldFrames = marker.wentOut ? 1 : sinceMatched;
        back.appearance = marker.appearance;
        held.push_back({back.slot, back.corners, true, -1});
        next.push_back(back);
    }
}

}  // namespace

SteadyTracker MakeSteadyTracker(double frameRate)
{
    SteadyTracker tracker;
    if (std::isfinite(frameRate) && frameRate >= 1.0 && frameRate <= 1000.0)
        tracker.frameRate = frameRate;
    return tracker;
}

void ClearTracker(SteadyTracker& tracker)
{
    tracker.markers.clear();
    tracker.away.clear();
    tracker.previousGrey.release();
}

int MostHeldFrames(const SteadyTracker& tracker)
{
    return std::max(1, static_cast<int>(std::lround(kMostHoldSeconds * tracker.frameRate)));
}

std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                                const std::vector<SquareMatch>& matches)
{
    std::vector<Paint> paints = PaintsOfMatches(squares, matches);
    OnePaintPerMarker(paints, matches);
    const std::vector<bool> edgesBorneOut = RefineCorners(grey, paints);

    const std::vector<int> paintOf = PairWithMarkers(tracker.markers, paints);
    std::vector<bool> paired(paints.size(), false);
    std::vector<TrackedMarker> next;
    std::vector<Paint> held;
    std::vector<AwayMarker> leaving;
    for (size_t t = 0; t < tracker.markers.size(); ++t) {
        TrackedMarker marker = tracker.markers[t];
        if (paintOf[t] >= 0) {
            Paint& paint = paints[paintOf[t]];
            paired[paintOf[t]] = true;
            // Where the picture does not bear the square's corners out, the
            // square's own lie up to a few pixels inside the field: the flow
            // from the last paint is nearer, while it stays by the square.
            if (!edgesBorneOut[paintOf[t]])
                if (const auto followed = FollowMarker(tracker.previousGrey, grey, marker.corners);
                    followed && Near(*followed, paint.corners, kRefineAgreement))
                    paint.corners = *followed;
            if (marker.heldFrames > 0 && !Near(paint.corners, marker.filter.value, kResumeReach))
                ResetFilter(marker.filter);  // the match wins over the flow's estimate
            if (!SameTurn(paint.corners, marker.corners))
                ResetFilter(marker.filter);  // corner k is no longer the same corner
            paint.corners = FilterCorners(marker.filter, paint.corners, tracker.frameRate);
            marker.corners = paint.corners;
            marker.heldFrames = 0;
            TakeAppearance(grey, marker.corners, marker.appearance);
            next.push_back(marker);
            continue;
        }
        const auto followed = marker.heldFrames < MostHeldFrames(tracker)
                                  ? FollowMarker(tracker.previousGrey, grey, marker.corners)
                                  : std::nullopt;
        // A fresh match always wins, and two followed quads that meet on one
        // marker paint once.
        if (!followed || OnAnyOf(*followed, paints) || OnAnyOf(*followed, held)) {
            if (!followed && !marker.appearance.empty()) {
                AwayMarker left;
                left.slot = marker.slot;
                left.corners = left.anchorCorners = marker.corners;
                left.appearance = marker.appearance;
                left.heldWhenLost = marker.heldFrames;
                for (const TrackedMarker& other : tracker.markers)
                    if (other.id != marker.id)
                        left.anchors.push_back({other.id, other.corners});
                leaving.push_back(std::move(left));
            }
            continue;
        }
        marker.corners = *followed;
        if (const auto refined = RefinedCorners(grey, marker.corners))  // the flow's drift taken out
            marker.corners = *refined;
        ++marker.heldFrames;
        held.push_back({marker.slot, marker.corners, true, -1});
        next.push_back(marker);
    }
    for (size_t p = 0; p < paints.size(); ++p) {
        if (paired[p])
            continue;
        TrackedMarker marker;
        marker.id = tracker.nextId++;
        marker.slot = paints[p].slot;
        marker.corners = FilterCorners(marker.filter, paints[p].corners, tracker.frameRate);
        TakeAppearance(grey, marker.corners, marker.appearance);
        next.push_back(marker);
    }

    CarryAway(tracker, grey, std::move(leaving), paints, held, next);

    tracker.markers.swap(next);
    if (tracker.markers.empty())
        tracker.previousGrey.release();
    else
        grey.copyTo(tracker.previousGrey);
    paints.insert(paints.end(), held.begin(), held.end());
    return paints;
}

}  // namespace ostrevim
