#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace ostrevim {

// Sub-pixel corners of a square from the grey picture's edges: along each
// side, the edge between the field and its border is found across the side
// (where the brightness falls fastest, to a fraction of a pixel), a line is
// fitted to those points and neighbouring lines are intersected. Nothing
// when the picture does not bear the square out: a side with too few edge
// points, points that stray from a straight line, or a corner landing more
// than kRefineAgreement pixels from the square's own.
std::optional<QuadCorners> RefinedCorners(const cv::Mat& grey, const QuadCorners& corners);

// The refined corners for every paint that has them; the others keep theirs.
// Which paints were refined.
std::vector<bool> RefineCorners(const cv::Mat& grey, std::vector<Paint>& paints);

// How far a refined corner may lie from the square's whole-pixel corner. The
// traced outline runs along the centres of the field's outermost pixels,
// half a pixel inside its edge, and the fixed threshold moves it further in
// on a dim, soft edge (up to about 3 px on a dim webcam's picture).
constexpr double kRefineAgreement = 4.0;

}  // namespace ostrevim
