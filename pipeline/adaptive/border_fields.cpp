/*
 * Works out, for every square in a list, the field it would enclose as a printed border's outer
 * edge, and appends the fields the list lacks. Each candidate comes from a perspective mapping of
 * ideal border proportions onto the square's corners, then is compared with the listed squares
 * corner by corner. Original entries keep their places and derived ones follow them, so an index
 * tells the two apart.
 */
#include "adaptive/border_fields.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ostrevim {
namespace {

constexpr double kSameCorner = 0.05;  // of the side, at least kSameCornerMin pixels
constexpr double kSameCornerMin = 2.0;

double MeanSide(const Square& square)
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += cv::norm(square[(k + 1) % 4] - square[k]);
    return sum / 4.0;
}

bool SameWithin(const Square& a, const Square& b, double tolerance)
{
    // Tries the four cyclic shifts of b only, so outlines running in opposite directions do not
    // match.
    for (int r = 0; r < 4; ++r) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k)
            all = cv::norm(a[k] - b[(k + r) % 4]) <= tolerance;
        if (all)
            return true;
    }
    return false;
}

}  // namespace

bool SameQuadrilateral(const Square& a, const Square& b)
{
    // The tolerance comes from a alone: a mean side of 100 allows 5 pixels, and below 40 the
    // 2-pixel minimum holds.
    return SameWithin(a, b, std::max(kSameCornerMin, kSameCorner * MeanSide(a)));
}

Square FieldInsideBorder(const Square& border)
{
    // Field outlines run with a negative signed area; a border's outer edge,
    // a hole in the paper, may run the other way.
    const std::vector<cv::Point> outline(border.begin(), border.end());
    Square ordered = border;
    // Swapping corners 1 and 3 reverses the direction while corner 0 stays first.
    if (cv::contourArea(outline, true) > 0.0)
        ordered = {border[0], border[3], border[2], border[1]};
    // In field widths the border spans 0 to 1.3 and the field 0.15 to 1.15, so an upright
    // 130-pixel border gives a field from 15 to 115.
    const float whole = static_cast<float>(1.0 + 2.0 * kBorderShare), low = static_cast<float>(kBorderShare),
                high = static_cast<float>(1.0 + kBorderShare);
    const std::array<cv::Point2f, 4> unit{cv::Point2f(0, 0), cv::Point2f(0, whole), cv::Point2f(whole, whole),
                                          cv::Point2f(whole, 0)};
    const std::array<cv::Point2f, 4> corners = RotatedCorners(ordered, 0);
    const cv::Matx33d m(cv::getPerspectiveTransform(unit.data(), corners.data()));
    const std::array<cv::Point2f, 4> inner{cv::Point2f(low, low), cv::Point2f(low, high), cv::Point2f(high, high),
                                           cv::Point2f(high, low)};
    Square field;
    for (int k = 0; k < 4; ++k) {
        const cv::Vec3d p = m * cv::Vec3d(inner[k].x, inner[k].y, 1.0);
        field[k] = cv::Point(cvRound(p[0] / p[2]), cvRound(p[1] / p[2]));
    }
    return field;
}

void AddFieldsInsideBorders(SquareList& squares)
{
    // Fixed before anything is appended, so derived fields do not yield further fields; the inner
    // loop rereads the size to catch duplicates among them.
    const size_t found = squares.size() / 4;
    for (size_t n = 0; n < found; ++n) {
        const Square field = FieldInsideBorder(SquareAt(squares, n));
        bool known = false;
        for (size_t other = 0; other < squares.size() / 4 && !known; ++other)
            known = SameQuadrilateral(field, SquareAt(squares, other));
        if (!known)
            squares.insert(squares.end(), field.begin(), field.end());
    }
}

}  // namespace ostrevim
