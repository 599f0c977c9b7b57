/*
 * Pairs a square's corners with a rectangle's by index, so that a rotation is only a shift of
 * where the square's list starts.
 */
#include "square_rotation.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {

Square SquareAt(const SquareList& squares, size_t n)
{
    return {squares[4 * n], squares[4 * n + 1], squares[4 * n + 2], squares[4 * n + 3]};
}

std::array<cv::Point2f, 4> RotatedCorners(const Square& square, int r)
{
    std::array<cv::Point2f, 4> corners;
    // With r = 3 the corners are Points 3, 0, 1, 2. A negative r could give a negative index.
    for (int k = 0; k < 4; ++k)
        corners[k] = cv::Point2f(static_cast<float>(square[(r + k) % 4].x), static_cast<float>(square[(r + k) % 4].y));
    return corners;
}

std::array<cv::Point2f, 4> RectangleCorners(int w, int h)
{
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return {cv::Point2f(0, 0), cv::Point2f(0, fh), cv::Point2f(fw, fh), cv::Point2f(fw, 0)};
}

cv::Mat PerspectiveFloat(const std::array<cv::Point2f, 4>& from, const std::array<cv::Point2f, 4>& to)
{
    cv::Mat matrix;
    // The solver returns doubles, so the narrowing to 32-bit floats happens here.
    cv::getPerspectiveTransform(from.data(), to.data()).convertTo(matrix, CV_32F);
    return matrix;
}

}  // namespace ostrevim
