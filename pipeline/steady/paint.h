#pragma once

#include "marker_matcher.h"
#include "square_finder.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace ostrevim {

// Four frame points in the pipeline's pairing order: where the replacement's
// (0,0), (0,h), (w,h) and (w,0) land.
using QuadCorners = std::array<cv::Point2f, 4>;

inline cv::Point2f Centre(const QuadCorners& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

// One replacement painted into the result.
struct Paint {
    Paint() = default;
    Paint(int slot, const QuadCorners& corners, bool tracked, int match)
        : slot(slot), corners(corners), tracked(tracked), match(match)
    {
    }

    int slot = 0;           // 1..the set's count
    QuadCorners corners{};  // pairing order
    bool tracked = false;   // held by following the marker, not matched in this frame
    int match = -1;         // index into the frame's matches; -1 when tracked
    double hidden = 0.0;  // share of the field where something lies in front, left showing the frame
    cv::Mat showFrame;    // CV_8U over showAt: 255 where the frame shows through, blended at the edge
    cv::Rect showAt;
};

// One paint per match, on the square's own corners in the match's rotation:
// what the composition paints without the steady mode.
std::vector<Paint> PaintsOfMatches(const SquareList& squares, const std::vector<SquareMatch>& matches);

// Whether every corner lies on the picture (between its outermost pixel centres).
bool WhollyInside(const QuadCorners& corners, cv::Size size);

}  // namespace ostrevim
