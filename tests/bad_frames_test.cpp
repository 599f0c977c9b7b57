/*
 * Runs ComposeFrame over frames of unusual shape, size, depth and channel count and checks that
 * each comes back as an 8-bit colour result of the input's size, painted exactly when the marker
 * field is whole. The helpers draw a synthetic field into a dark frame and convert it to the
 * format under test. The fixture registers that same field as the first marker of the global set,
 * which has to happen before ComposeFrame runs, and puts the old set back afterwards.
 */
#include "frame_driver.h"
#include "frame_format.h"
#include "markers/marker_set.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ostrevim;

namespace {

// White field with an off-centre black block, clear of the field's edge so
// that the field's outline stays a square.
cv::Mat FieldPattern()
{
    cv::Mat p(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255));
    // The block's offset makes the four quarter turns of the pattern differ, so a match at
    // rotation 0 means something.
    p(cv::Rect(30, 30, 60, 60)).setTo(0);
    return p;
}

// A dark frame with the pattern's field drawn at `at`, clipped by the frame.
cv::Mat FrameWithField(cv::Size size, cv::Point at)
{
    cv::Mat frame(size, CV_8UC3, cv::Scalar::all(30));
    const cv::Rect field(at, cv::Size(kPatternSize, kPatternSize));
    // Subtracting `at` from this turns frame coordinates into pattern ones: with the field at
    // (200, -100) the visible part starts at frame row 0 and is read from pattern row 100.
    const cv::Rect visible = field & cv::Rect(cv::Point(), size);
    if (!visible.empty())
        cv::cvtColor(FieldPattern()(visible - at), frame(visible), cv::COLOR_GRAY2BGR);
    return frame;
}

cv::Mat Converted(const cv::Mat& bgr, int type)
{
    cv::Mat eight = bgr, out;
    if (CV_MAT_CN(type) == 1)
        cv::cvtColor(bgr, eight, cv::COLOR_BGR2GRAY);
    else if (CV_MAT_CN(type) == 4)
        cv::cvtColor(bgr, eight, cv::COLOR_BGR2BGRA);
    // The factor stretches 8 bits to the full 16-bit range: 255 * 257 = 65535, so white stays
    // white, and the background's 30 becomes 7710.
    eight.convertTo(out, CV_MAT_DEPTH(type), CV_MAT_DEPTH(type) == CV_16U ? 257.0 : 1.0);
    return out;
}

// Half the pixels white, at random: tens of thousands of tiny outlines.
cv::Mat OnePixelNoise(cv::Size size)
{
    cv::Mat noise(size, CV_8UC1);
    // The upper bound is exclusive, so pixels are 0 or 1 here and 0 or 255 after the scaling.
    cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 2);
    return noise * 255;
}

class BadFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        Markers() = MarkerSet();
        Markers().slots[0] = {FieldPattern(), cv::Mat(50, 50, CV_8UC3, cv::Scalar(0, 0, 255)), {}, {}};
    }
    void TearDown() override { Markers() = saved_; }

private:
    MarkerSet saved_;
};

}  // namespace

TEST_F(BadFrames, EveryShapeAndFormatIsProcessedOrConverted)
{
    const cv::Size vga(640, 480);
    struct Case {
        std::string name;
        cv::Mat frame;
        bool marker;  // whether the field is whole in the frame and must be painted
    };
    const std::vector<Case> cases = {
        {"grey", Converted(FrameWithField(vga, {100, 100}), CV_8UC1), true},
        {"4-channel", Converted(FrameWithField(vga, {100, 100}), CV_8UC4), true},
        {"16-bit colour", Converted(FrameWithField(vga, {100, 100}), CV_16UC3), true},
        {"16-bit grey", Converted(FrameWithField(vga, {100, 100}), CV_16UC1), true},
        {"1x1", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255)), false},
        {"2x2", cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(255)), false},
        {"very wide", FrameWithField({16384, 240}, {9000, 20}), true},
        {"very tall", FrameWithField({240, 16384}, {20, 9000}), true},
        {"one row", cv::Mat(1, 20000, CV_8UC3, cv::Scalar::all(255)), false},
        {"7680x4320", FrameWithField({7680, 4320}, {5000, 3000}), true},
        {"field on the top-left corner", FrameWithField(vga, {0, 0}), true},
        {"field on the bottom-right corner", FrameWithField(vga, {440, 280}), true},
        {"field half outside on the right", FrameWithField(vga, {540, 100}), false},
        {"field half outside at the top", FrameWithField(vga, {200, -100}), false},
        {"one-pixel noise", OnePixelNoise({1280, 720}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameOutcome out = ComposeFrame(c.frame);
        // ASSERT rather than EXPECT, because cv::norm below throws on images that differ in size
        // or type.
        ASSERT_EQ(out.result.type(), CV_8UC3);
        ASSERT_EQ(out.result.size(), c.frame.size());
        EXPECT_EQ(out.squares.size() % 4, 0u);
        EXPECT_EQ(cv::norm(out.upright, AsColourFrame(c.frame), cv::NORM_INF), 0.0);
        // Slot numbers in matches count from one, so slot 1 is the slots[0] filled in SetUp.
        const bool painted = std::any_of(out.matches.begin(), out.matches.end(),
                                         [](const SquareMatch& m) { return m.slot == 1 && m.rotation == 0; });
        EXPECT_EQ(painted, c.marker);
        if (out.matches.empty()) {
            EXPECT_EQ(cv::norm(out.result, out.upright, cv::NORM_INF), 0.0) << "nothing matched, nothing painted";
        }
    }
}
