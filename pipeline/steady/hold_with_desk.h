#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// After the lost markers are followed: each marker painted in the last frame
// is checked against where the desk's motion takes it (DeskMotion from the
// other markers matched in both frames). A hand or a sheet moving over a
// marker drags the flow, and a match whose outline runs along a hand's edge
// (its edges not borne out, RefineCorners) is off: where the two disagree by more than a few pixels, the quad whose
// place the marker's look bears out better is kept (LikenessAt; a marker
// that really moves on its own looks like itself only where it went).
// Nothing changes with fewer than two other markers to tell the desk's motion.
void HoldWithDesk(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame);

}  // namespace ostrevim
