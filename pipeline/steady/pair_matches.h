#pragma once

#include "steady/fresh_paints.h"
#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// First stage: this frame's matches as paints, one per marker, refined on
// the edges (FreshPaints, worked out from the frame alone), those the edges
// do not bear out moved onto the printed edges or dropped (MatchesOnEdges), each paired
// with the tracked marker it is again (nearest first) and filtered over time
// with it (FilterCorners, started afresh when it had been held and is matched
// away from the filter's corners, or matched in another turn). Where the
// edges are refused, the flow from the marker's last paint is taken while it
// stays by the square. Paired and new markers go into frame.next; their
// looks are taken later (KeepAppearance), once what is in front is known.
void PairMatches(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                 const std::vector<SquareMatch>& matches, FreshPaints fresh, SteadyFrame& frame);

}  // namespace ostrevim
