#pragma once

#include "square_rotation.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// The square in rotation 0 warped onto a (side + 1) x (side + 1) patch of the
// picture's type. The patch corners are the outer corners (side, not side - 1),
// so a quarter turn maps pixel columns 0..side-1 onto 1..side: the one patch
// holds the side x side patches of all four rotations (see TurnOf). Pixels whose
// source lies outside the picture are 0.
cv::Mat RectifyTurns(const cv::Mat& picture, const Square& square, int side, int interpolation);

// RectifyTurns of a grey picture, bicubic, through WarpCubicGrey.
cv::Mat RectifyTurnsCubic(const cv::Mat& grey, const Square& square, int side);

// Rotation r's side x side patch cut out of a RectifyTurns patch, as a new picture.
cv::Mat TurnOf(const cv::Mat& turns, int r);

// The part of a RectifyTurns patch that holds rotation r, not turned (a view).
cv::Mat TurnView(const cv::Mat& turns, int r);

// A side x side picture turned the way TurnView(turns, r) lies, so that
// comparing it with that view is comparing it unturned with TurnOf(turns, r).
cv::Mat LikeTurnView(const cv::Mat& picture, int r);

}  // namespace ostrevim
