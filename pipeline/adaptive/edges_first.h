#pragma once

#include "adaptive/adaptive_match.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// A square that matched nothing but came within kEdgesFirstFrom of a pattern
// is matched again from the corners where its sides' printed edges meet
// (CornersOnEdges): a field smeared by motion is traced a few pixels inside
// its margin, too far off for its corners to be moved a pixel at a time. The
// square takes those corners when they match; nothing otherwise, the square
// as it was.
constexpr double kEdgesFirstFrom = 0.40;
std::vector<SquareMatch> MatchOnEdgesFirst(const cv::Mat& grey, Square& square, int index,
                                           const AdaptivePatterns& patterns);

}  // namespace ostrevim
