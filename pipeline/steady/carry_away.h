#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// Third stage: markers that were away, or that the flow lost in this frame
// (frame.leaving), carried to this frame by the desk's motion (DeskMotion)
// since their anchors: the markers painted with them then that are painted
// now. Each one wholly back in the picture is painted where its look is
// borne out (FindByAppearance; into frame.next as held), and so is one lost
// in the picture, but only within kMostLookSeconds and while the flow could
// have held it; the others stay away a while (tracker.away). One that none
// of its anchors reaches is let go, as is one a paint already lies on.
void CarryAway(SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame);

}  // namespace ostrevim
