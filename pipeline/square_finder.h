#pragma once

#include "outline_tracing.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// Every four consecutive Points are the corners of one square, in the order the
// polygon approximation delivered them (never normalised: the direction of
// travel decides whether a rectified patch comes out mirrored).
using SquareList = std::vector<cv::Point>;

// Cosine of the angle at p0 between the directions to p1 and to p2.
double CornerCosine(cv::Point p1, cv::Point p2, cv::Point p0);

// Outlines of the binary picture (white = object) that approximate to a large,
// convex, nearly right-angled quadrilateral. Outer and hole boundaries alike.
// The bound on the tested corners' cosines: 0.6 admits angles of about 53 to
// 127 degrees.
constexpr double kMaxCornerCosine = 0.6;

// The polygon approximation's accuracy, a share of the outline's perimeter.
constexpr double kApproxAccuracy = 0.02;

// The least area of a square, in square pixels (exclusive).
constexpr double kLeastUsualArea = 400.0;

SquareList FindSquares(const cv::Mat& binary, double maxCornerCosine = kMaxCornerCosine,
                       double approxAccuracy = kApproxAccuracy, double minArea = kLeastUsualArea);

// The same squares in the same order from the outlines traced into kept
// memory (TraceOutlines) instead of a vector each (cv::findContours).
SquareList FindSquares(const cv::Mat& binary, double maxCornerCosine, double approxAccuracy, double minArea,
                       Outlines& outlines);

}  // namespace ostrevim
