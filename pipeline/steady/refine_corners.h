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

// The corners of a marker partly hidden, from the edges that show: along
// each side, edge points are sought as above but not under `hidden` (CV_8U
// over the frame region `hiddenAt`, set where something lies in front), and
// a line is fitted to the ones that agree, so that the edges of a hand or pen
// across the side are left out. With every side shown, their crossings; with
// two or three, `reference` (the marker's quad when last seen whole) moved by
// the affine map that lays its sides on the lines shown and otherwise keeps
// nearest `corners` (where the flow put it). Nothing when fewer than two
// sides show or a corner would move more than kRefineAgreement.
struct VisibleCorners {
    QuadCorners corners;
    int sidesShown;  // 2 to 4
};
std::optional<VisibleCorners> RefinedVisibleCorners(const cv::Mat& grey, const QuadCorners& corners,
                                                    const QuadCorners& reference, const cv::Mat& hidden,
                                                    cv::Rect hiddenAt);

// The refined corners for every paint that has them; the others keep theirs.
// Which paints were refined. The paints in parallel, or one after another.
std::vector<bool> RefineCorners(const cv::Mat& grey, std::vector<Paint>& paints, bool inParallel = true);

// How far a refined corner may lie from the square's whole-pixel corner. The
// traced outline runs along the centres of the field's outermost pixels,
// half a pixel inside its edge, and the fixed threshold moves it further in
// on a dim, soft edge (up to about 3 px on a dim webcam's picture).
constexpr double kRefineAgreement = 4.0;

}  // namespace ostrevim
