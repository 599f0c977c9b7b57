#pragma once

#include "square_finder.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// Squares from the convex hulls of the binary picture's outlines that are no
// square themselves: smeared by motion, a marker's border breaks on one side
// and its outline runs in through the gap round the glyph, or out round the
// paper, while its hull keeps the border's outer edge. Each hull runs the way
// its outline does (a field's or a hole's), and passes the square finder's
// tests with these bounds.
SquareList SquaresOfOutlineHulls(const cv::Mat& binary, double maxCornerCosine, double approxAccuracy,
                                 double minArea);

}  // namespace ostrevim
