#pragma once

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// Once what lies in front is known: each marker matched in this frame with
// nothing in front of it (at most kMostHiddenForLook of its field hidden)
// keeps its look as this frame shows it (TakeAppearance), to be found by its
// look and placed by it while held; a look with a hand in it would follow the
// hand. A marker without a look yet takes its first one as it is.
void KeepAppearance(const cv::Mat& grey, SteadyFrame& frame);

}  // namespace ostrevim
