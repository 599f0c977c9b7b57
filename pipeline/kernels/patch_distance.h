#pragma once

// Reproduces bit for bit OpenCV 4.6's cv::norm(a, b, NORM_RELATIVE | NORM_L2)
// on 8-bit grey pictures: exact integer sums of squares, then its own square
// roots and division.
// Tied to it by tests/equivalence_test.cpp and tests/tie_frames_test.cpp,
// which CTest runs at every vector level (names ending _avx512, _avx2, _sse2,
// _plain; see kernels/cpu_features.h).

#include <opencv2/core.hpp>

#include <cstdint>

namespace ostrevim {

// Sum over the pixels of (a - b)^2, for 8-bit grey pictures of one size;
// either may be a view into a larger picture.
int64_t SquaredDistance(const cv::Mat& a, const cv::Mat& b);

// The same for two rows of count pixels, up to 130 000.
int64_t RowSquaredDistance(const uchar* a, const uchar* b, int count);

// Sum over the pixels of p^2, for an 8-bit grey picture.
int64_t SquaredNorm(const cv::Mat& picture);

// cv::norm's relative L2 distance from the two squared sums it is made of,
// with its very operations: sqrt(squared) / (sqrt(squaredNorm) + DBL_EPSILON).
double RelativeFromSquares(int64_t squared, int64_t squaredNormOfB);

// The smallest sum of squares, up to most, that RelativeFromSquares puts at
// or above limit; most + 1 when there is none. It only grows with the sum, so
// "below the limit" is "below this sum": one comparison instead of a square
// root and a division.
int64_t SquaresReaching(double limit, int64_t squaredNormOfB, int64_t most);

// cv::norm(a, b, NORM_RELATIVE | NORM_L2) given b's squared norm: the same
// value, without a pass over b for its norm.
double RelativeDistance(const cv::Mat& a, const cv::Mat& b, int64_t squaredNormOfB);

}  // namespace ostrevim
