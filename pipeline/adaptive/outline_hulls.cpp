/*
 * Recovers square candidates from broken outlines by simplifying each outline's convex hull to a
 * polygon and keeping the convex four-cornered ones. Outlines that are too small, or already
 * simplify to a convex quad, are dropped before any hull is built. Accepted squares go into one
 * flat list, four points each.
 */
#include "adaptive/outline_hulls.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

bool IsSquareWithin(const std::vector<cv::Point>& poly, double maxCornerCosine, double minArea)
{
    if (poly.size() != 4 || std::fabs(cv::contourArea(poly)) <= minArea || !cv::isContourConvex(poly))
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(CornerCosine(poly[(i + 1) % 4], poly[(i + 3) % 4], poly[i])) >= maxCornerCosine)
            return false;
    return true;
}

}  // namespace

SquareList SquaresOfOutlineHulls(const cv::Mat& binary, double maxCornerCosine, double approxAccuracy,
                                 double minArea)
{
    SquareList squares;
    if (binary.empty())
        return squares;
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(binary, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> poly, hull;
    for (const auto& outline : outlines) {
        const cv::Rect box = cv::boundingRect(outline);
        // A box counts pixels, while contour areas run between pixel centres, hence the 1 off each
        // side: an 11 x 13 box spans 10 x 12 = 120 and is skipped at a minArea of 120.
        if ((box.width - 1.0) * (box.height - 1.0) <= minArea)  // nor can its hull hold a square
            continue;
        cv::approxPolyDP(outline, poly, approxAccuracy * cv::arcLength(outline, true), true);
        if (poly.size() == 4 && cv::isContourConvex(poly))  // a square, or a quad the finder refused
            continue;
        cv::convexHull(outline, hull);
        // Signed areas of opposite sign mean the hull runs against its outline; it is reversed
        // because JudgeSmallSquare reads a field from a negative signed area.
        if (cv::contourArea(hull, true) * cv::contourArea(outline, true) < 0.0)
            std::reverse(hull.begin(), hull.end());
        cv::approxPolyDP(hull, poly, approxAccuracy * cv::arcLength(hull, true), true);
        if (IsSquareWithin(poly, maxCornerCosine, minArea))
            squares.insert(squares.end(), poly.begin(), poly.end());
    }
    return squares;
}

}  // namespace ostrevim
