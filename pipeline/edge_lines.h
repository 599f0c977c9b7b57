#pragma once

// Lines fitted to edge points, shared by the corner refinements.

#include <opencv2/core.hpp>

#include <array>
#include <optional>

namespace ostrevim {

struct EdgeLine {
    cv::Point2d point;
    cv::Point2d direction;  // unit
};

// Bilinear grey value at (x, y); false outside the picture.
bool GreyAt(const cv::Mat& grey, double x, double y, double* value);

// The total least squares line through the points.
EdgeLine FitLine(const cv::Point2d* points, int count);

// Signed distance of p from the line.
double Distance(const EdgeLine& line, cv::Point2d p);

// Where two lines cross; nothing when they are near parallel.
std::optional<cv::Point2d> Intersection(const EdgeLine& l, const EdgeLine& m);

// Where along `outward` (unit) from `at`, within `reach` either way and
// sampled every `step`, the grey falls fastest over a pixel: the centroid of
// the fall's peak above half its height, and the peak's fall in grey levels.
// Nothing without a fall of at least leastFall inside the search, or where it
// leaves the picture.
struct EdgeFall {
    double offset = 0.0;
    double fall = 0.0;
};
std::optional<EdgeFall> FallAcross(const cv::Mat& grey, cv::Point2d at, cv::Point2d outward, double reach,
                                   double step, double leastFall);

// The line through the points fitted, then fitted again without the points
// that stray more than three robust deviations (at least 0.5 px) from it:
// the kept points come first, in their order, and *kept says how many.
EdgeLine FitLineWithoutStrays(cv::Point2d* points, int count, int* kept);

// The corners where each side's line meets the one before it (corner k
// between side k - 1 and side k); nothing when two sides are near parallel or
// a corner lies more than mostShift from the traced one.
std::optional<std::array<cv::Point2f, 4>> CornersOfSides(const std::array<EdgeLine, 4>& sides,
                                                         const std::array<cv::Point2d, 4>& traced, double mostShift);

}  // namespace ostrevim
