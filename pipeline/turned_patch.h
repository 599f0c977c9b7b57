#pragma once

#include "square_rotation.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// The square in rotation 0 warped from a grey picture onto a (side + 1) x
// (side + 1) patch, bicubic, through WarpCubicGrey. The patch corners are the
// outer corners (side, not side - 1), so a quarter turn maps pixel columns
// 0..side-1 onto 1..side: the one patch holds the side x side patches of all
// four rotations (see TurnOf). Pixels whose source lies outside are 0.
cv::Mat RectifyTurnsCubic(const cv::Mat& grey, const Square& square, int side);

// The same, bilinear, through WarpLinearGrey.
cv::Mat RectifyTurnsLinear(const cv::Mat& grey, const Square& square, int side);

// The perspective transform of the square's rotation 0 onto a RectifyTurns patch.
cv::Mat TurnsMatrix(const Square& square, int side);

// Rotation r's side x side patch cut out of a RectifyTurns patch, as a new picture.
cv::Mat TurnOf(const cv::Mat& turns, int r);

// The part of a RectifyTurns patch that holds rotation r, not turned (a view).
cv::Mat TurnView(const cv::Mat& turns, int r);

// A side x side picture turned the way TurnView(turns, r) lies, so that
// comparing it with that view is comparing it unturned with TurnOf(turns, r).
cv::Mat LikeTurnView(const cv::Mat& picture, int r);

}  // namespace ostrevim
