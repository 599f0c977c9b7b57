#pragma once

#include "square_rotation.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// One (square, rotation) recognised as a marker.
struct SquareMatch {
    int square;       // index in the square list
    int rotation;     // 0..3
    int slot;         // 1..3
    double distance;  // the relative L2 distance that decided it
};

// A copy of the upright frame with every recognised square covered by its
// marker's replacement, in the rotation it was recognised in. Every square is
// tried in all four rotations and every match paints, in list order. The
// matches are appended to *matches, in painting order, when asked for.
cv::Mat ComposeResult(const cv::Mat& upright, const SquareList& squares, std::vector<SquareMatch>* matches = nullptr);

// Warps the slot's replacement into the square of result, its corner (0,0) on
// the square's Point r. A slot without a usable replacement paints nothing.
void PasteReplacement(int slot, cv::Mat& result, const Square& square, int r);

}  // namespace ostrevim
