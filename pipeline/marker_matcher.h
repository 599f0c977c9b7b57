#pragma once

#include "markers/marker_set.h"
#include "square_rotation.h"
#include "rotation_match.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace ostrevim {

constexpr double kMatchLimit = 0.28;

// One (square, rotation) recognised as a marker.
struct SquareMatch {
    int square;       // index in the square list
    int rotation;     // 0..3
    int slot;         // 1..N, N the set's slot count
    double distance;  // the relative L2 distance that decided it
};

// The square, seen in rotation r, flattened into a new 200 x 200 grey patch.
cv::Mat RectifySquare(const cv::Mat& upright, const Square& square, int r);

// Contrast stretch in place: p -> 4p - 256, saturated.
void StretchPatch(cv::Mat& patch);

// The slot (1..N) whose pattern is nearest to the patch by relative L2
// distance, if that distance is below limit; else 0. Ties go to the lower
// slot; slots without a usable pattern are skipped. The best distance found
// is stored in *distance when asked for.
int MatchPattern(const cv::Mat& patch, double limit, double* distance = nullptr);

// Every rotation in which square number `index` shows a marker, in rotation
// order, with the slots and distances RectifySquare, StretchPatch and
// MatchPattern give rotation by rotation (see MatchRotation).
std::vector<SquareMatch> MatchSquare(const cv::Mat& upright, const Square& square, int index,
                                     const PatternTable& patterns);

}  // namespace ostrevim
