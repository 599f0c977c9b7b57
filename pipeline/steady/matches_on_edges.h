#pragma once

#include "marker_matcher.h"
#include "square_finder.h"
#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// For the matched paints whose edges did not bear their corners out
// (RefineCorners): a marker matched afresh in the frame a hand leaves it can
// have its outline still running along the hand's edge. Such a paint is moved
// to where its square's sides' printed edges meet (CornersOnEdges), refined
// there where the edges allow. Where the sides show no such edges it is
// dropped, so that it is not painted where it lies; so is one whose edges do
// not refine either (a side still bent) unless it is a tracked marker again
// (`followed`, one per paint), whose flow then places it. Squares too small
// to fit their edges are left as they are. Keeps `borneOut` (one per paint)
// in step.
void MatchesOnEdges(const cv::Mat& grey, const SquareList& squares, const std::vector<SquareMatch>& matches,
                    const std::vector<bool>& followed, std::vector<Paint>& paints, std::vector<bool>& borneOut);

}  // namespace ostrevim
