#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// Second stage: each tracked marker not matched in this frame is followed by
// flow from the last frame (FollowMarker, on features of its own unhidden
// paper), its quad refined on the edges where they bear it out, and goes
// into frame.next as held. One whose quad lies on a match or on a marker
// held before it is dropped (a fresh match wins; two followed quads that meet
// on one marker paint once). One the flow loses goes to frame.leaving, to be
// carried and looked for.
void FollowLost(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame);

// Whether a quad lies on one marker with any of the paints, or with any
// held marker of frame.next.
bool OnAnyOf(const QuadCorners& corners, const std::vector<Paint>& paints);
bool OnAnyHeld(const QuadCorners& corners, const std::vector<TrackedMarker>& next);

}  // namespace ostrevim
