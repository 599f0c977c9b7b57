#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// After the lost markers are followed: each marker painted in the last frame
// is checked against where the desk's motion takes it (from the other
// markers matched in both frames that moved alike). A hand or a sheet moving
// over a marker drags the flow, and a match whose outline runs along a
// hand's edge (its edges not borne out, RefineCorners) is off. Where the two
// disagree by more than a few pixels, the place the marker's look bears out
// better is kept (LikenessAt); a held marker whose flow may have been led
// astray by something in front of it stays with the desk unless its own
// place looks clearly more like it, as a marker moved by hand does, and one
// with another sheet on its paper stays with the desk. Nothing changes with
// fewer than two other markers to tell the desk's motion; one lying on the
// marker's paper (a sheet over it) does not tell it.
void HoldWithDesk(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame);

}  // namespace ostrevim
