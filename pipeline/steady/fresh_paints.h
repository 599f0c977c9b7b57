#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// This frame's matches as paints, one per marker (OnePaintPerMarker), refined
// on the edges (RefineCorners): the steady stage's first step, which depends
// on the frame alone, so it may be worked out ahead of the frame's turn.
struct FreshPaints {
    std::vector<Paint> paints;
    std::vector<bool> edgesBorneOut;  // for each paint
};

// In parallel on the run's own thread; one paint after another where the
// caller already works beside other frames.
FreshPaints FreshPaintsOf(const cv::Mat& grey, const SquareList& squares, const std::vector<SquareMatch>& matches,
                          bool inParallel = true);

}  // namespace ostrevim
