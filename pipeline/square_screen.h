#pragma once

#include "marker_set.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <array>

namespace ostrevim {

// The coarse look samples every kScreenStep-th pixel of the 200 x 200 patch.
constexpr int kScreenStep = 4;
constexpr int kScreenSide = kPatternSize / kScreenStep;

// Sampling misjudges a distance by up to about 0.07 on our scenes (aliasing at
// the glyph edges); a coarse distance this far above the limit cannot be a match.
constexpr double kScreenMargin = 0.14;

// A slot's pattern sampled like the coarse patch, turned for each rotation's
// view of it (see TurnView), with its L2 norm; no views for unusable slots.
struct CoarsePattern {
    std::array<cv::Mat, 4> views;
    double norm = 0.0;
};
using CoarsePatterns = std::array<CoarsePattern, kSlotCount>;

// Which slots are still in the running, per rotation.
using Candidates = std::array<std::array<bool, kSlotCount>, 4>;

CoarsePatterns SamplePatterns(const MarkerSet& set);

// A cheap first look at the square on the frame's grey picture: the (rotation,
// slot) pairs whose coarse distance is below limit + kScreenMargin.
Candidates ScreenSquare(const cv::Mat& grey, const Square& square, const CoarsePatterns& patterns, double limit);

bool AnyCandidate(const std::array<bool, kSlotCount>& slots);

}  // namespace ostrevim
