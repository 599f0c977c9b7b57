// See-through replacements: the blend's exact values, at every vector level
// (CTest runs this binary once per level).
#include "kernels/cubic_warp.h"
#include "markers/marker_set.h"
#include "result_composition.h"
#include "square_rotation.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace ostrevim {
namespace {

// 40 x 30: opaque colour, a clear disc and a half-clear ring around it.
cv::Mat SeeThroughPicture()
{
    cv::Mat bgra(30, 40, CV_8UC4);
    cv::RNG(7).fill(bgra, cv::RNG::UNIFORM, 0, 256);
    cv::Mat alpha(bgra.size(), CV_8UC1, cv::Scalar(255));
    cv::circle(alpha, {20, 15}, 12, cv::Scalar(128), cv::FILLED);
    cv::circle(alpha, {20, 15}, 7, cv::Scalar(0), cv::FILLED);
    cv::insertChannel(alpha, bgra, 3);
    return bgra;
}

class AlphaPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        file_ = std::filesystem::temp_directory_path() / ("ostrevim-alpha-" + std::to_string(::getpid()) + ".png");
        cv::imwrite(file_.string(), SeeThroughPicture());
    }
    void TearDown() override
    {
        Markers() = saved_;
        std::filesystem::remove(file_);
    }
    std::filesystem::path file_;

private:
    MarkerSet saved_;
};

TEST_F(AlphaPaint, LoadedAsPremultipliedColourAndCoverage)
{
    std::vector<LoadProblem> problems;
    const MarkerSlot slot = LoadSlotReplacement(file_.string(), problems);
    ASSERT_TRUE(problems.empty());
    const cv::Mat bgra = SeeThroughPicture();
    for (const cv::Point p : {cv::Point(20, 15), cv::Point(20, 5), cv::Point(2, 2)}) {
        const cv::Vec4b c = bgra.at<cv::Vec4b>(p);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(slot.coverage.at<cv::Vec3b>(p)[k], c[3]);
            EXPECT_EQ(slot.replacement.at<cv::Vec3b>(p)[k], (c[k] * c[3] + 127) / 255);
        }
    }
}

// The painted frame is the blend of OpenCV's own warps of the premultiplied
// colour and the coverage, pixel for pixel; the clear part shows the frame,
// the half-clear part half of it, the opaque part the picture.
TEST_F(AlphaPaint, BlendIsExactOverOpenCVsWarps)
{
    std::vector<LoadProblem> problems;
    Markers().slots[0] = LoadSlotReplacement(file_.string(), problems);
    const MarkerSlot& slot = Markers().slots[0];
    cv::Mat frame(120, 160, CV_8UC3);
    cv::RNG(3).fill(frame, cv::RNG::UNIFORM, 0, 256);
    const struct {
        const char* name;
        Square square;
    } squares[] = {
        {"upright, twice the size", {cv::Point(30, 20), cv::Point(30, 80), cv::Point(110, 80), cv::Point(110, 20)}},
        {"turned and in perspective", {cv::Point(40, 10), cv::Point(12, 90), cv::Point(130, 110), cv::Point(150, 30)}},
        {"clipped by the edge", {cv::Point(-20, -10), cv::Point(-20, 50), cv::Point(60, 50), cv::Point(60, -10)}},
    };
    for (const auto& c : squares) {
        SCOPED_TRACE(c.name);
        for (int r = 0; r < 4; ++r) {
            cv::Mat painted = frame.clone();
            PasteReplacement(1, painted, c.square, r);

            const cv::Mat matrix = PerspectiveFloat(RectangleCorners(slot.replacement.cols, slot.replacement.rows),
                                                    RotatedCorners(c.square, r));
            cv::Mat colour = cv::Mat::zeros(frame.size(), CV_8UC3), coverage = colour.clone();
            cv::warpPerspective(slot.replacement, colour, matrix, frame.size(), cv::INTER_CUBIC,
                                cv::BORDER_TRANSPARENT);
            cv::warpPerspective(slot.coverage, coverage, matrix, frame.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
            cv::Mat expected = frame.clone();
            for (int i = 0; i < int(expected.total()) * 3; ++i) {
                const int f = frame.data[i], p = colour.data[i], a = coverage.data[i];
                expected.data[i] = uchar(std::min(255, p + (f * (255 - a) + 127) / 255));
            }
            ASSERT_EQ(cv::norm(painted, expected, cv::NORM_INF), 0.0) << "rotation " << r;
        }
    }
    // Inside the upright square at rotation 0 the picture maps two pixels per
    // pixel: its flat middle and corners give the exact blend.
    cv::Mat painted = frame.clone();
    PasteReplacement(1, painted, squares[0].square, 0);
    const cv::Vec4b opaque = SeeThroughPicture().at<cv::Vec4b>(1, 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(painted.at<cv::Vec3b>(50, 70)[k], frame.at<cv::Vec3b>(50, 70)[k]) << "clear";
        EXPECT_EQ(BlendOver(200, 0, 128), 100) << "half clear, black";
        EXPECT_EQ(BlendOver(200, 64, 128), 164);
        EXPECT_EQ(BlendOver(17, opaque[k], 255), opaque[k]) << "opaque";
    }
}

}  // namespace
}  // namespace ostrevim
