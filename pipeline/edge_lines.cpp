/*
 * Locates edges in a grey picture to a fraction of a pixel and turns edge points into lines and
 * corners. FallAcross reads its profile through GreyAt and gives up if one sample misses the
 * picture. FitLineWithoutStrays builds on FitLine and Distance, and CornersOfSides on
 * Intersection. The functions share no state: lines travel between them as EdgeLine values, whose
 * direction must stay unit length for distances to be in pixels.
 */
#include "edge_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrevim {

bool GreyAt(const cv::Mat& grey, double x, double y, double* value)
{
    // Written as a negated conjunction so that a NaN coordinate is refused too.
    if (!(x >= 0.0 && y >= 0.0 && x <= grey.cols - 1.0 && y <= grey.rows - 1.0))
        return false;
    // On the last column x0 steps back one and fx becomes 1, so x0 + 1 stays inside the row; rows
    // likewise.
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
    // Halving the angle gives the main axis without dividing by a slope: a vertical run has sxy =
    // 0 and sxx < syy, so 180 degrees halves to 90.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    return {mean, cv::Point2d(std::cos(angle), std::sin(angle))};
}

double Distance(const EdgeLine& line, cv::Point2d p)
{
    const cv::Point2d d = p - line.point;
    return d.x * line.direction.y - d.y * line.direction.x;
}

std::optional<cv::Point2d> Intersection(const EdgeLine& l, const EdgeLine& m)
{
    const double det = l.direction.x * m.direction.y - l.direction.y * m.direction.x;
    // For unit directions det is the sine of the angle between the lines.
    if (std::abs(det) < 1e-6)
        return std::nullopt;
    const cv::Point2d d = m.point - l.point;
    const double t = (d.x * m.direction.y - d.y * m.direction.x) / det;
    return l.point + l.direction * t;
}

std::optional<EdgeFall> FallAcross(const cv::Mat& grey, cv::Point2d at, cv::Point2d outward, double reach,
                                   double step, double leastFall)
{
    // Falls are taken over a pixel: samples half a pixel either side.
    constexpr int kMostSamples = 256;
    // With reach 4 and step 0.25, half is 16 and shift 2: 37 samples give 33 falls.
    const int half = static_cast<int>(reach / step), shift = static_cast<int>(std::lround(0.5 / step));
    const int count = 2 * (half + shift) + 1, falls = 2 * half + 1;
    if (count > kMostSamples || shift < 1)
        return std::nullopt;
    double profile[kMostSamples], fall[kMostSamples];
    for (int i = 0; i < count; ++i) {
        const double s = (i - half - shift) * step;
        if (!GreyAt(grey, at.x + s * outward.x, at.y + s * outward.y, &profile[i]))
            return std::nullopt;
    }
    int peak = 0;
    for (int j = 0; j < falls; ++j) {
        // Centred on sample j + shift, which lies (j - half) * step from `at`; positive where the
        // grey drops outward.
        fall[j] = profile[j] - profile[j + 2 * shift];
        if (fall[j] > fall[peak])
            peak = j;
    }
    if (fall[peak] < leastFall)
        return std::nullopt;
    const double floor = 0.5 * fall[peak];
    // Only the unbroken run around the peak counts, so a separate fall elsewhere cannot pull the
    // centroid.
    int low = peak, high = peak;
    while (low > 0 && fall[low - 1] > floor)
        --low;
    while (high < falls - 1 && fall[high + 1] > floor)
        ++high;
    double weight = 0.0, moment = 0.0;
    for (int j = low; j <= high; ++j) {
        weight += fall[j] - floor;
        moment += (fall[j] - floor) * (j - half) * step;
    }
    return EdgeFall{moment / weight, fall[peak]};
}

EdgeLine FitLineWithoutStrays(cv::Point2d* points, int count, int* kept)
{
    EdgeLine line = FitLine(points, count);
    std::vector<double> residuals(count), sorted(count);
    for (int i = 0; i < count; ++i)
        sorted[i] = residuals[i] = std::abs(Distance(line, points[i]));
    // nth_element reorders its input, hence the copy: residuals must keep matching points by
    // index.
    std::nth_element(sorted.begin(), sorted.begin() + count / 2, sorted.end());
    // 1.4826 scales a median absolute deviation to a normal standard deviation; a median of 0.2
    // cuts at about 0.89.
    const double cut = std::max(0.5, 3.0 * 1.4826 * sorted[count / 2]);
    *kept = 0;
    for (int i = 0; i < count; ++i)
        if (residuals[i] <= cut)
            points[(*kept)++] = points[i];
    return *kept >= 2 ? FitLine(points, *kept) : line;
}

std::optional<std::array<cv::Point2f, 4>> CornersOfSides(const std::array<EdgeLine, 4>& sides,
                                                         const std::array<cv::Point2d, 4>& traced, double mostShift)
{
    std::array<cv::Point2f, 4> corners;
    for (int k = 0; k < 4; ++k) {
        // (k + 3) % 4 is the side before k, wrapping to side 3 for corner 0.
        const auto corner = Intersection(sides[(k + 3) % 4], sides[k]);
        if (!corner || cv::norm(*corner - traced[k]) > mostShift)
            return std::nullopt;
        corners[k] = cv::Point2f(static_cast<float>(corner->x), static_cast<float>(corner->y));
    }
    return corners;
}

}  // namespace ostrevim
