/*
 * Checks that TraceOutlines gives the same outlines as cv::findContours, point for point and in
 * the same order, on hand-made, random and rendered binary pictures. Each picture goes through
 * both tracers, and the two lists are compared whole. An Outlines object is passed from call to
 * call, so results left over from an earlier picture would show up as differences. FindSquares is
 * also run with and without such a reused object and must find the same squares.
 */
#include "outline_tracing.h"
#include "square_finder.h"

#include "adaptive/local_threshold.h"
#include "scenes/scene.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ostrevim;

namespace {

std::vector<std::vector<cv::Point>> OpenCVOutlines(const cv::Mat& binary)
{
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(binary, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    return outlines;
}

// Each outline is cloned out of kept, so the list returned stays valid when kept is traced into
// again. Counting down with k-- > 0 visits 2, 1, 0 for three outlines and nothing for none,
// without the unsigned index wrapping inside the loop.
std::vector<std::vector<cv::Point>> OurOutlines(const cv::Mat& binary, Outlines& kept)
{
    TraceOutlines(binary, kept);
    std::vector<std::vector<cv::Point>> outlines;
    for (size_t k = kept.Count(); k-- > 0;)  // listed as OpenCV lists them, last traced first
        outlines.push_back(kept.Outline(k).clone());
    return outlines;
}

// Pixels are uniform over 0 to 255 and turn white (255) when greater than above: 127 leaves about
// half white, 230 about a tenth, and 255 none.
cv::Mat Noise(cv::Size size, int seed, int above)
{
    cv::Mat grey(size, CV_8UC1);
    cv::RNG(seed).fill(grey, cv::RNG::UNIFORM, 0, 256);
    return grey > above;
}

cv::Mat Rings()
{
    cv::Mat b = cv::Mat::zeros(120, 150, CV_8UC1);
    // The radii 55, 49, 43 and so on leave 7 and 1 by turns modulo 12, so white and black discs
    // alternate, each drawn over the last.
    for (int r = 55; r > 0; r -= 6)
        cv::circle(b, {70, 60}, r, cv::Scalar(r % 12 == 7 ? 255 : 0), cv::FILLED);
    cv::rectangle(b, {0, 0}, {149, 119}, cv::Scalar(200), 1);  // on the picture's edge, not 255
    // Row 60, column 70 is the rings' centre; a value of 1 must count as white just as 255 does.
    b.at<uchar>(60, 70) = 1;
    return b;
}

cv::Mat Checkers()
{
    cv::Mat b(31, 33, CV_8UC1);
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.cols; ++x)
            b.at<uchar>(y, x) = ((x / (1 + y % 3)) + y) % 2 ? 255 : 0;  // corners touching, diagonal runs
    return b;
}

cv::Mat AdaptiveScene(int window)
{
    cv::Mat frame = scenes::MakeBackground({640, 480}, 5);
    scenes::AddClutter(frame, 6, 6);
    scenes::Degrade(frame, 0.8, 3.0, 7);
    cv::Mat grey, binary;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    LocalThresholdWork work;
    LocalThreshold(grey, window, binary, work);
    return binary;
}

// Holds a function rather than a picture, so each picture is made inside the test that uses it.
// The name becomes part of the test's name, so it must be unique and keep to letters, digits and
// underscores.
struct Picture {
    const char* name;
    std::function<cv::Mat()> make;
};

const Picture kPictures[] = {
    {"one_pixel_white", [] { return cv::Mat(1, 1, CV_8UC1, cv::Scalar(255)); }},
    {"one_row", [] { return Noise({57, 1}, 1, 100); }},
    {"one_column", [] { return Noise({1, 43}, 2, 100); }},
    {"all_white", [] { return cv::Mat(20, 30, CV_8UC1, cv::Scalar(255)); }},
    {"all_black", [] { return cv::Mat::zeros(20, 30, CV_8UC1); }},
    {"sparse_noise", [] { return Noise({97, 61}, 3, 230); }},
    {"half_noise", [] { return Noise({97, 61}, 4, 127); }},
    {"dense_noise", [] { return Noise({64, 64}, 5, 25); }},
    {"rings_in_rings", Rings},
    {"checkers", Checkers},
    {"view_of_a_larger_picture", [] { return Noise({200, 150}, 6, 127)(cv::Rect(13, 7, 101, 77)); }},
    {"adaptive_scene", [] { return AdaptiveScene(17); }},
    {"adaptive_scene_fine_window", [] { return AdaptiveScene(7); }},
};

class TraceOutlinesTable : public ::testing::TestWithParam<Picture> {};

// Every outline, every point and the order are OpenCV's, with the memory of
// an earlier, larger picture reused.
TEST_P(TraceOutlinesTable, GivesOpenCVsOutlinesInOpenCVsOrder)
{
    const cv::Mat binary = GetParam().make();
    Outlines kept;
    TraceOutlines(Noise({300, 200}, 9, 127), kept);
    // A deep copy is needed: a plain cv::Mat assignment shares the pixels, and the check below
    // could then never fail.
    const cv::Mat before = binary.clone();
    EXPECT_EQ(OurOutlines(binary, kept), OpenCVOutlines(binary));
    EXPECT_EQ(cv::countNonZero(binary != before), 0) << "the binary picture is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Pictures, TraceOutlinesTable, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceOutlines, ManyRandomPicturesAndTheSquaresFoundFromThem)
{
    Outlines kept;
    cv::RNG rng(27);
    for (int i = 0; i < 200; ++i) {
        const cv::Size size(rng.uniform(1, 80), rng.uniform(1, 80));
        // The index is the seed, which with the size and threshold drawn from the fixed generator
        // makes a failing picture repeatable.
        const cv::Mat binary = Noise(size, i, rng.uniform(0, 256));
        ASSERT_EQ(OurOutlines(binary, kept), OpenCVOutlines(binary)) << "picture " << i << ", " << size;
    }
    for (const int window : {17, 7}) {
        const cv::Mat binary = AdaptiveScene(window);
        const SquareList squares = FindSquares(binary, 0.9, 0.03, 120.0);
        // Without this, two empty lists would pass as equal.
        EXPECT_FALSE(squares.empty()) << "the scene no longer shows what it is for";
        EXPECT_EQ(FindSquares(binary, 0.9, 0.03, 120.0, kept), squares) << window;
    }
    // An empty picture must clear what kept still holds from the scenes above.
    EXPECT_TRUE(OurOutlines(cv::Mat(), kept).empty());
}

}  // namespace
