#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// Fourth stage: what lies in front of every marker of frame.next
// (FindInFront). A held marker is kept only while the frame bears it out:
// its visible field looks like its look (kLeastHeldLikeness) at the contrast
// it had (kLeastHeldContrast: not faded or dissolved away), with at most
// kMostHeldHidden of it hidden, and not overlapping a marker matched in this
// frame. One let go because too little of it shows (not judged, or more than
// kMostHeldHidden hidden) goes to tracker.away as covered, to be looked for
// again once part of it shows. A matched marker with nothing in front, still
// and on edges that bear it out, renews its look (KeepLook).
// Each marker kept gets its share hidden and where the frame shows through.
void CheckInFront(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey, SteadyFrame& frame);

// Last stage: the paints, the held markers' first, beneath the matched ones
// (in the matches' order), each with what lies in front of it.
std::vector<Paint> SteadyPaintsOf(const SteadyFrame& frame);

}  // namespace ostrevim
