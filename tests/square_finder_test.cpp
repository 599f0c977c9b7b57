/*
 * Checks CornerCosine on bare points and FindSquares on binary pictures drawn in memory, white
 * shapes on black. FindSquares returns one flat list of points, four in a row per square, so the
 * tests expect list sizes of four times the number of squares. The helpers draw the canvas and
 * shapes and read back the n-th group of four.
 */
#include "square_finder.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ostrevim;

namespace {

cv::Mat Black(int w = 400, int h = 400) { return cv::Mat::zeros(h, w, CV_8UC1); }

// The default canvas is made anew on each call. A canvas passed in is drawn on in place, since
// copying a cv::Mat shares its pixels.
cv::Mat WithWhitePolygon(std::vector<cv::Point> corners, cv::Mat canvas = Black())
{
    cv::fillConvexPoly(canvas, corners, cv::Scalar(255));
    return canvas;
}

// The sign tells which way round the corners run. n must be below squares.size() / 4, or the
// iterators pass the end.
double SignedArea(const SquareList& squares, size_t n)
{
    const std::vector<cv::Point> poly(squares.begin() + 4 * n, squares.begin() + 4 * n + 4);
    return cv::contourArea(poly, true);
}

}  // namespace

TEST(CornerCosine, MeasuresTheAngleAtTheMiddlePoint)
{
    struct Case {
        cv::Point p1, p2, p0;
        double cosine;
    };
    // The angle is at p0. Third case: sides (3, 4) and (1, 0) give 3 / (5 * 1) = 0.6.
    const std::vector<Case> cases = {
        {{10, 0}, {0, 10}, {0, 0}, 0.0},       // right angle
        {{5, 5}, {8, 5}, {5, 5}, 0.0},         // zero-length side: no division by zero
        {{3, 4}, {1, 0}, {0, 0}, 0.6},         // the bound itself
        {{-2, 0}, {7, 0}, {0, 0}, -1.0},       // straight
        {{11, 13}, {21, 13}, {1, 13}, 1.0},    // folded back
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CornerCosine(c.p1, c.p2, c.p0), c.cosine, 1e-9) << c.p1 << c.p2 << c.p0;
}

TEST(FindSquares, EmptyWhenNothingIsWhite)
{
    EXPECT_TRUE(FindSquares(Black()).empty());
    EXPECT_TRUE(FindSquares(cv::Mat()).empty());
}

TEST(FindSquares, AreaMustExceed400)
{
    // A filled w x h pixel rectangle traces to an outline of area (w-1)(h-1).
    struct Case {
        int w, h;
        bool found;
    };
    // 21x21 and 11x41 both trace to exactly 400 and are refused; 22x21 gives 21 * 20 = 420.
    const std::vector<Case> cases = {{21, 21, false}, {22, 21, true}, {11, 41, false}, {40, 40, true}};
    for (const auto& c : cases) {
        cv::Mat b = Black();
        cv::rectangle(b, cv::Rect(50, 60, c.w, c.h), cv::Scalar(255), cv::FILLED);
        const SquareList squares = FindSquares(b);
        EXPECT_EQ(squares.size(), c.found ? 4u : 0u) << c.w << "x" << c.h;
    }
}

TEST(FindSquares, RejectsCornersAtOrBeyondTheCosineBound)
{
    // Parallelograms sheared by dx over a height of 200: corner cosine dx / sqrt(dx^2 + 200^2).
    struct Case {
        int dx;
        bool found;
    };
    // A shear of 135 gives about 0.56 and 165 about 0.64, either side of the bound 0.6.
    const std::vector<Case> cases = {{0, true}, {100, true}, {135, true}, {165, false}, {250, false}};
    for (const auto& c : cases) {
        const SquareList squares = FindSquares(
            WithWhitePolygon({{60, 100}, {260, 100}, {260 + c.dx, 300}, {60 + c.dx, 300}}, Black(640, 400)));
        EXPECT_EQ(squares.size(), c.found ? 4u : 0u) << "shear " << c.dx;
    }
}

TEST(FindSquares, RejectsNonQuadrilateralsAndConcaveShapes)
{
    cv::Mat b = Black(600, 400);
    cv::circle(b, {100, 100}, 60, cv::Scalar(255), cv::FILLED);
    const std::vector<cv::Point> triangle = {{250, 50}, {350, 200}, {200, 200}};
    cv::fillConvexPoly(b, triangle, cv::Scalar(255));
    // Concave at (480, 300), hence fillPoly. Its area of 5200 is far above 400, so size is not
    // what rules it out.
    const std::vector<std::vector<cv::Point>> arrowhead = {{{400, 250}, {550, 250}, {480, 300}, {550, 380}}};
    cv::fillPoly(b, arrowhead, cv::Scalar(255));
    EXPECT_TRUE(FindSquares(b).empty());
}

TEST(FindSquares, FindsBothOutlinesOfAFramedFieldWithOppositeTurns)
{
    // A sheet of white paper, a black border, a white field inside: the paper's
    // edge, the border's outer edge (a hole boundary) and the field's outline are
    // all squares; the hole is traced the other way round.
    cv::Mat b = Black();
    cv::rectangle(b, cv::Rect(40, 40, 320, 320), cv::Scalar(255), cv::FILLED);
    cv::rectangle(b, cv::Rect(100, 100, 200, 200), cv::Scalar(0), cv::FILLED);
    cv::rectangle(b, cv::Rect(140, 140, 120, 120), cv::Scalar(255), cv::FILLED);
    const SquareList squares = FindSquares(b);
    // Must stop the test here: SignedArea below reads three groups of four.
    ASSERT_EQ(squares.size(), 12u);
    double paper = 0, hole = 0, field = 0;
    for (size_t n = 0; n < 3; ++n) {
        const double a = SignedArea(squares, n);
        // Sorts by size, so the order of the list does not matter: about 319, 201 and 119 px a
        // side.
        const double size = std::fabs(a);
        (size > 250 * 250 ? paper : size > 150 * 150 ? hole : field) = a;
    }
    EXPECT_NEAR(std::fabs(field), 119 * 119, 200);
    // The hole is traced on the white pixels around the 200 px black square, from 99 to 300.
    EXPECT_NEAR(std::fabs(hole), 201 * 201, 500);
    EXPECT_GT(paper * field, 0.0);
    EXPECT_LT(hole * field, 0.0);
}

TEST(FindSquares, SamePictureSameSquaresInSameOrder)
{
    cv::Mat b = Black(640, 480);
    for (int i = 0; i < 6; ++i)
        cv::rectangle(b, cv::Rect(20 + 100 * i, 40 + 60 * (i % 3), 60 + 5 * i, 50), cv::Scalar(255), cv::FILLED);
    // A clone, because plain assignment would share the pixels and hide a change.
    const cv::Mat copy = b.clone();
    const SquareList first = FindSquares(b);
    EXPECT_EQ(first.size(), 24u);
    EXPECT_EQ(first, FindSquares(b));
    EXPECT_EQ(cv::norm(b, copy, cv::NORM_INF), 0.0) << "the binary picture is only read";
}
