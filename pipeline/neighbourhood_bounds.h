#pragma once

#include "square_finder.h"
#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// What is known, before any warp, of the bicubic samples of a colour frame
// around one square. Each map is indexed by the top-left pixel of a 4 x 4
// neighbourhood (the one a sample at position p reads starts at floor(p) - 1)
// and holds only for neighbourhoods wholly inside the region.
struct NeighbourhoodBounds {
    cv::Rect region;  // frame coordinates the maps cover
    // Grey levels by which the grey of the colour warp of a sample may differ
    // from the warp of the grey picture there.
    cv::Mat slack;
    // The range of the stretched grey of any sample there, from the range of
    // the neighbourhood's channels and the kernels' largest overshoot.
    cv::Mat low, high;

    bool Holds(int x, int y) const
    {
        return region.width >= 4 && region.height >= 4 && unsigned(x - region.x) <= unsigned(region.width - 4) &&
               unsigned(y - region.y) <= unsigned(region.height - 4);
    }
};

// Where the samples of a square's patch read: its bounding box grown by a
// neighbourhood's reach, clipped to the frame.
cv::Rect ReachOfSquare(const Square& square, cv::Size frame);

// The bounds over a region of the frame. grey is ToGrey of upright (8-bit,
// 3 channels).
NeighbourhoodBounds BoundsOver(const cv::Mat& upright, const cv::Mat& grey, cv::Rect region);

// The bounds for every square of a list: a square whose reach lies inside a
// larger square's (a marker's field inside the outline of its border) shares
// that square's bounds. ofSquare[n] indexes `all` for square n.
struct SquareBounds {
    std::vector<NeighbourhoodBounds> all;
    std::vector<int> ofSquare;
};
SquareBounds BoundsForSquares(const cv::Mat& upright, const cv::Mat& grey, const SquareList& squares);

// StretchPatch on one value.
inline int Stretched(int v) { return v <= 64 ? 0 : (v >= 128 ? 255 : 4 * v - 256); }

}  // namespace ostrevim
