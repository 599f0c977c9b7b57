#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// Third stage, before what is in front is found: every marker of frame.next
// whose whole outline the picture did not bear out (held by the flow, or
// matched on a square an occluder has bent or lies along) is placed on the
// edges of it that show (RefinedVisibleCorners), leaving out where the
// picture has colour (a hand, a pen): from where the earlier stages put it,
// from where the flow takes its last paint (for a match), or from where it
// lay in the last frame, whichever more sides bear out (the last frame's
// place only where its look is borne out as well: the sides along a camera's
// sweep show wherever they are sought). The flow's small errors so do not
// add up while a hand rests on a marker, and a match bent by a pen across
// its border is painted where the marker is.
void PlacePartlyHidden(const SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                       SteadyFrame& frame);

}  // namespace ostrevim
