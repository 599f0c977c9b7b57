#include "square_finder.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace ostrevim {
namespace {

bool IsSquare(const std::vector<cv::Point>& poly, double maxCornerCosine, double minArea)
{
    if (poly.size() != 4 || std::fabs(cv::contourArea(poly)) <= minArea || !cv::isContourConvex(poly))
        return false;
    // Only the corners at P1, P2 and P3 are tested; P0's follows closely enough.
    double worst = 0.0;
    for (int i = 2; i <= 4; ++i) {
        const double t = std::fabs(CornerCosine(poly[i % 4], poly[i - 2], poly[i - 1]));
        if (t >= worst)
            worst = t;
    }
    return worst < maxCornerCosine;
}

// The polygon's corners are outline points, so it fits in the outline's
// bounding box and its area is at most (w - 1)(h - 1). Outlines too
// small to hold a large square are skipped before approximating: the result is
// the same, and most outlines of a frame are such specks.
bool CanHoldLargeSquare(cv::InputArray outline, double minArea)
{
    const cv::Rect box = cv::boundingRect(outline);
    return static_cast<double>(box.width - 1) * (box.height - 1) > minArea;
}

void AddIfSquare(cv::InputArray outline, double maxCornerCosine, double approxAccuracy, double minArea,
                 std::vector<cv::Point>& poly, SquareList& squares)
{
    if (!CanHoldLargeSquare(outline, minArea))
        return;
    cv::approxPolyDP(outline, poly, approxAccuracy * cv::arcLength(outline, true), true);
    if (IsSquare(poly, maxCornerCosine, minArea))
        squares.insert(squares.end(), poly.begin(), poly.end());
}

}  // namespace

double CornerCosine(cv::Point p1, cv::Point p2, cv::Point p0)
{
    const double dx1 = p1.x - p0.x, dy1 = p1.y - p0.y;
    const double dx2 = p2.x - p0.x, dy2 = p2.y - p0.y;
    return (dx1 * dx2 + dy1 * dy2) / std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) + 1e-10);
}

SquareList FindSquares(const cv::Mat& binary, double maxCornerCosine, double approxAccuracy, double minArea)
{
    SquareList squares;
    if (binary.empty())
        return squares;

    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(binary, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    std::vector<cv::Point> poly;
    for (const auto& outline : outlines)
        AddIfSquare(outline, maxCornerCosine, approxAccuracy, minArea, poly, squares);
    return squares;
}

SquareList FindSquares(const cv::Mat& binary, double maxCornerCosine, double approxAccuracy, double minArea,
                       Outlines& outlines)
{
    SquareList squares;
    if (binary.empty())
        return squares;
    TraceOutlines(binary, outlines);
    // cv::findContours lists the outlines last traced first.
    std::vector<cv::Point> poly;
    for (size_t k = outlines.Count(); k-- > 0;)
        AddIfSquare(outlines.Outline(k), maxCornerCosine, approxAccuracy, minArea, poly, squares);
    return squares;
}

}  // namespace ostrevim
