#pragma once

#include "square_finder.h"

#include <opencv2/core.hpp>

#include <array>

namespace ostrevim {

// The four Points of one square, in list order.
using Square = std::array<cv::Point, 4>;

// Square number n of the list (the list holds size() / 4 of them).
Square SquareAt(const SquareList& squares, size_t n);

// Corner k of the square under rotation r is its Point (r + k) mod 4.
std::array<cv::Point2f, 4> RotatedCorners(const Square& square, int r);

// The corners of an upright w x h rectangle in pairing order: (0,0), (0,h),
// (w,h), (w,0). The outer corners, so w and h, not w - 1 and h - 1.
std::array<cv::Point2f, 4> RectangleCorners(int w, int h);

// The perspective transform taking from[k] to to[k], held in 32-bit floats.
cv::Mat PerspectiveFloat(const std::array<cv::Point2f, 4>& from, const std::array<cv::Point2f, 4>& to);

}  // namespace ostrevim
