#include "steady/carry_away.h"

#include "steady/desk_motion.h"
#include "steady/find_uncovered.h"
#include "steady/follow_lost.h"
#include "steady/marker_appearance.h"
#include "steady/refine_corners.h"

#include <optional>

namespace ostrevim {
namespace {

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

}  // namespace

AwayMarker AwayMarkerOf(const TrackedMarker& marker, const std::vector<TrackedMarker>& others)
{
    AwayMarker left;
    left.slot = marker.slot;
    left.corners = left.anchorCorners = marker.corners;
    left.appearance = marker.appearance;
    left.inFront = marker.inFront;
    left.heldWhenLost = marker.heldFrames;
    for (const TrackedMarker& other : others)
        if (other.id != marker.id)
            left.anchors.push_back({other.id, other.corners});
    return left;
}

void CarryAway(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey, SteadyFrame& frame)
{
    std::vector<AwayMarker> away = std::move(frame.leaving);
    away.insert(away.end(), tracker.away.begin(), tracker.away.end());
    tracker.away.clear();
    if (away.empty())
        return;
    std::vector<TrackedMarker>& next = frame.next;
    const std::vector<AnchorMarker> nowAnchors = AnchorsOf(next);
    std::vector<QuadCorners> then, now;
    for (AwayMarker& marker : away) {
        CommonMarkers(marker.anchors, next, then, now);
        // A covered marker with no anchors (the only one in view) waits where
        // the hand covered it.
        if (then.empty() && !(marker.covered && marker.anchors.empty()))
            continue;
        // Where the desk's motion since the anchors is not one affine motion
        // (the camera looks another way), the marker waits where it was.
        marker.motion = cv::Point2f();
        if (const std::optional<cv::Matx33d> motion = then.empty() ? std::nullopt : DeskMotion(then, now)) {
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
        if (++marker.frames > SecondsAsFrames(tracker, kMostAwaySeconds) || OnAnyOf(carried, frame.matched) ||
            OnAnyHeld(carried, next))
            continue;
        if (!WhollyInside(carried, grey.size())) {
            marker.wentOut = true;
            tracker.away.push_back(marker);
            continue;
        }
        // In the picture: back from beyond its edge, or lost in it by the
        // flow and looked for only briefly, and only while it could be held.
        // One lost with something in front of it is looked for as long as
        // one beyond the edge: it is out of sight until the hand leaves.
        const int sinceMatched = marker.heldWhenLost + marker.frames;
        if (!marker.wentOut && !marker.covered &&
            (sinceMatched > MostHeldFrames(tracker) || marker.frames > SecondsAsFrames(tracker, kMostLookSeconds)))
            continue;
        const auto found = FindByAppearance(grey, carried, marker.appearance, marker.motion);
        std::optional<QuadCorners> at;
        if (found && found->likeness >= kLeastLikeness)
            at = found->corners;
        else if (marker.covered &&  // with a hand still over part of it, the part that shows
                 FoundUncovered(upright, grey, carried, marker.motion, marker.inFront, tracker.uncoveredWork))
            at = carried;
        if (!at || OnAnyOf(*at, frame.matched) || OnAnyHeld(*at, next)) {
            if (++marker.framesInView < MostHeldFrames(tracker) || marker.covered)
                tracker.away.push_back(marker);
            continue;
        }
        TrackedMarker back;
        back.id = tracker.nextId++;
        back.slot = marker.slot;
        back.corners = *at;
        if (const auto refined = RefinedCorners(grey, back.corners))
            back.corners = *refined;
        back.heldFrames = marker.wentOut ? 1 : sinceMatched;
        back.appearance = marker.appearance;
        back.inFront = marker.inFront;
        back.inFront.unsure = true;  // placed by its look
        back.paint = -1;
        back.carried = marker.motion;  // smeared as the desk is, its place no surer than the desk's motion
        next.push_back(std::move(back));
    }
}

}  // namespace ostrevim
