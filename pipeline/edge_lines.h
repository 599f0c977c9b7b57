#pragma once

// Lines fitted to edge points, shared by the corner refinements.

#include <opencv2/core.hpp>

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

}  // namespace ostrevim
