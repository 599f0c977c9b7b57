#pragma once

// Frames designed so that the warps' sample positions fall exactly on ties of
// their rounding to 1/32 pixel, or a paint's horizon exactly on a row: there
// any arithmetic that rounds otherwise than OpenCV's shows at once, where
// random scenes almost never come close enough to a tie.

#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <vector>

namespace ostrevim::scenes {

struct TieFrame {
    std::string name;
    cv::Mat frame;
    // The white field the square finder traces, its corners in the order it
    // traces them (counter-clockwise on screen, from the top left).
    std::array<cv::Point, 4> square;
    // The replacement size whose paint into the square ties (TieReplacement).
    cv::Size replacement;
    // Where the paint's map has its horizon, a whole row or column (its
    // denominator exactly 0 there); empty when it has none in the frame.
    cv::Rect horizon;
};

// An axis-aligned square twice the patch's side, one of side 384 for a 2 x 2
// replacement (1/192 pixel per pixel: every sixth column on a tie), right
// trapezoids whose patches tie (the paint's horizon on a column), and
// trapezoids whose paint has its horizon on a row, well away from the square
// and close enough for the paint to reach across the whole frame. Each field
// is white paper with a rim, filled with texture in the grey levels the
// contrast stretch keeps, so that a position's 1/32 shows in the patch.
std::vector<TieFrame> TieFrames();

// A colour picture of the given size whose neighbouring pixels all differ,
// so that a paint's 1/32 shows.
cv::Mat TieReplacement(cv::Size size);

}  // namespace ostrevim::scenes
