#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// Third stage: markers that were away, that the flow lost in this frame
// (frame.leaving), or that the last frame let go while covered, carried to
// this frame by the desk's motion (DeskMotion) since their anchors: the
// markers painted with them then that are painted now. Each one wholly back
// in the picture is painted where its look is borne out (FindByAppearance;
// into frame.next as held), and so is one lost in the picture, but only
// within kMostLookSeconds and while the flow could have held it; one lost or
// let go with something in front of it is looked for as long as one beyond
// the edge, also by the part of it that shows (FoundUncovered). The others
// stay away a while (tracker.away). One that none of its anchors reaches is
// let go (but a covered one that had none, the only marker in view, waits
// where it was), as is one a paint already lies on.
void CarryAway(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey, SteadyFrame& frame);

// A tracked marker lost or let go, as one away: its place and look, anchored
// on the other markers (`others`, its own id left out).
AwayMarker AwayMarkerOf(const TrackedMarker& marker, const std::vector<TrackedMarker>& others);

}  // namespace ostrevim
