/*
 * Reads grey values between pixels and turns edge points into corners. FitLine gives unit
 * directions, which Distance and Intersection rely on. CornersOfSides crosses neighbouring lines,
 * and one failed corner rejects all four.
 */
#include "edge_lines.h"

#include <algorithm>
#include <cmath>

namespace ostrevim {

bool GreyAt(const cv::Mat& grey, double x, double y, double* value)
{
    // Negated so that NaN coordinates are refused too.
    if (!(x >= 0.0 && y >= 0.0 && x <= grey.cols - 1.0 && y <= grey.rows - 1.0))
        return false;
    // On the last column or row the cell steps back one, so that its second neighbour exists: with
    // 10 columns, x = 9 gives x0 = 8 and fx = 1.
    const int x0 = std::min(static_cast<int>(x), grey.cols - 2), y0 = std::min(static_cast<int>(y), grey.rows - 2);
    const double fx = x - x0, fy = y - y0;
    const uchar* r0 = grey.ptr<uchar>(y0);
    const uchar* r1 = grey.ptr<uchar>(y0 + 1);
    const double top = r0[x0] + fx * (r0[x0 + 1] - r0[x0]);
    const double bottom = r1[x0] + fx * (r1[x0 + 1] - r1[x0]);
    *value = top + fy * (bottom - top);
    return true;
}

EdgeLine FitLine(const cv::Point2d* points, int count)
{
    cv::Point2d mean(0, 0);
    for (int i = 0; i < count; ++i)
        mean += points[i];
    mean *= 1.0 / count;
    double sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < count; ++i) {
        const cv::Point2d d = points[i] - mean;
        sxx += d.x * d.x;
        sxy += d.x * d.y;
        syy += d.y * d.y;
    }
    // The axis of greatest scatter, vertical edges included: sxx = sxy = 0 gives atan2(0, -syy) =
    // pi, hence an angle of pi / 2.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    return {mean, cv::Point2d(std::cos(angle), std::sin(angle))};
}

double Distance(const EdgeLine& line, cv::Point2d p)
{
    const cv::Point2d d = p - line.point;
    // For direction (1, 0), a point at larger y than the line comes out negative.
    return d.x * line.direction.y - d.y * line.direction.x;
}

std::optional<cv::Point2d> Intersection(const EdgeLine& l, const EdgeLine& m)
{
    const double det = l.direction.x * m.direction.y - l.direction.y * m.direction.x;
    // For unit directions det is the sine of the angle between them.
    if (std::abs(det) < 1e-6)
        return std::nullopt;
    const cv::Point2d d = m.point - l.point;
    const double t = (d.x * m.direction.y - d.y * m.direction.x) / det;
    return l.point + l.direction * t;
}

std::optional<std::array<cv::Point2f, 4>> CornersOfSides(const std::array<EdgeLine, 4>& sides,
                                                         const std::array<cv::Point2d, 4>& traced, double mostShift)
{
    std::array<cv::Point2f, 4> corners;
    for (int k = 0; k < 4; ++k) {
        const auto corner = Intersection(sides[(k + 3) % 4], sides[k]);
        if (!corner || cv::norm(*corner - traced[k]) > mostShift)
            return std::nullopt;
        corners[k] = cv::Point2f(static_cast<float>(corner->x), static_cast<float>(corner->y));
    }
    return corners;
}

}  // namespace ostrevim
