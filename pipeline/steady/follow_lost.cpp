/*
 * Sends each tracked marker without a paint in this frame one of three ways: into frame.next as
 * held, into frame.leaving, or out altogether. A held marker joins frame.next at once and is
 * tested against by those after it, so where two followed quads meet, the one earlier in
 * tracker.markers stays.
 */
#include "steady/follow_lost.h"

#include "steady/carry_away.h"
#include "steady/follow_tracked.h"
#include "steady/one_paint_per_marker.h"
#include "steady/refine_corners.h"

namespace ostrevim {

bool OnAnyOf(const QuadCorners& corners, const std::vector<Paint>& paints)
{
    for (const Paint& paint : paints)
        if (OnOneMarker(corners, paint.corners))
            return true;
    return false;
}

bool OnAnyHeld(const QuadCorners& corners, const std::vector<TrackedMarker>& next)
{
    // Matched markers (paint 0 or more) are passed over; FollowLost tests against those through
    // frame.matched.
    for (const TrackedMarker& marker : next)
        if (marker.paint < 0 && OnOneMarker(corners, marker.corners))
            return true;
    return false;
}

void FollowLost(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame)
{
    for (size_t t = 0; t < tracker.markers.size(); ++t) {
        if (frame.paintOf[t] >= 0)
            continue;
        TrackedMarker marker = tracker.markers[t];
        const auto followed = FollowedFromLast(tracker, grey, frame, t);
        if (!followed || OnAnyOf(*followed, frame.matched) || OnAnyHeld(*followed, frame.next)) {
            // A quad that was followed but meets another marker ends here, as does a lost marker
            // with no appearance kept.
            if (!followed && !marker.appearance.empty()) {
                AwayMarker left = AwayMarkerOf(marker, tracker.markers);
                // The flow may fail for what lies in front of it (a hand coming over it).
                left.covered = marker.hidden > kMostHiddenForLook;
                frame.leaving.push_back(std::move(left));
            }
            continue;
        }
        marker.corners = *followed;
        if (const auto refined = RefinedCorners(grey, marker.corners))  // the flow's drift taken out
            marker.corners = *refined;
        ++marker.heldFrames;
        marker.paint = -1;
        frame.next.push_back(std::move(marker));
    }
}

}  // namespace ostrevim
