#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

#include <optional>

namespace ostrevim {

// Where the flow takes tracked marker `t` from the last frame to this one
// (FollowMarker from its last paint, off what lay in front of it): worked out
// once a frame, however many stages ask. Once FollowTracked has run, stages
// working on their markers in parallel may ask for distinct markers at once.
const std::optional<QuadCorners>& FollowedFromLast(const SteadyTracker& tracker, const cv::Mat& grey,
                                                   SteadyFrame& frame, size_t t);

// The flow worked out at once, the markers in parallel, for every tracked
// marker the stages will follow: those not matched in this frame, and those
// matched on a square whose edges do not bear it out. Needs frame.paintOf
// and frame.edgesBorneOut.
void FollowTracked(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame);

}  // namespace ostrevim
