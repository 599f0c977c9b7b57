/*
 * Checks the steps a frame goes through, from format conversion, grey and threshold up to a whole
 * composed frame, mostly on tiny pictures whose results can be worked out by hand. The last tests
 * cover the run settings, which are shared by the whole process: a test that replaces the view
 * switches must put them back, and one that expects initial values resets them first.
 */
#include "frame_driver.h"
#include "frame_format.h"
#include "run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrevim;

TEST(Binarise, ThresholdIsStrictlyAbove128)
{
    // The values straddle the threshold: 128 must still turn black and 129 is the first to turn
    // white.
    const cv::Mat grey = (cv::Mat_<uchar>(1, 5) << 0, 127, 128, 129, 255);
    const cv::Mat binary = Binarise(grey, kBinaryThreshold);
    const cv::Mat expected = (cv::Mat_<uchar>(1, 5) << 0, 0, 0, 255, 255);
    // The infinity norm is the largest single difference, so zero means that every pixel matches.
    EXPECT_EQ(cv::norm(binary, expected, cv::NORM_INF), 0.0);
}

TEST(ToGrey, WeighsChannelsInMemoryOrder)
{
    struct Case {
        cv::Vec3b pixel;
        int grey;
    };
    // 0.299 c0 + 0.587 c1 + 0.114 c2, whatever colour c0 holds.
    const std::vector<Case> cases = {
        {{255, 0, 0}, 76}, {{0, 255, 0}, 150}, {{0, 0, 255}, 29}, {{255, 255, 255}, 255}, {{10, 20, 200}, 38}};
    for (const auto& c : cases) {
        const cv::Mat grey = ToGrey(cv::Mat(1, 1, CV_8UC3, cv::Scalar(c.pixel[0], c.pixel[1], c.pixel[2])));
        // Stops the test on a wrong type, since at<uchar> below would misread the pixel.
        ASSERT_EQ(grey.type(), CV_8UC1);
        EXPECT_EQ(grey.at<uchar>(0, 0), c.grey) << c.pixel;
    }
}

TEST(UprightCopy, IsAnIndependentCopy)
{
    cv::Mat frame(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat copy = UprightCopy(frame);
    // Overwrites the frame's buffer after the copy was taken; a copy that shared it would now read
    // 9.
    frame.setTo(cv::Scalar(9, 9, 9));
    EXPECT_EQ(copy.size(), frame.size());
    EXPECT_EQ(copy.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

TEST(AsColourFrame, BringsEveryFormatToEightBitThreeChannels)
{
    struct Case {
        std::string name;
        cv::Mat frame;
        cv::Vec3b expected;
    };
    // Sixteen-bit values shrink by 257, so 25700 becomes 100 and 65535 becomes 255. Floats scale
    // by 255, so 0.5 is 127.5 and rounds to 128. A fourth channel is dropped, and of two channels
    // the first is repeated three times.
    const std::vector<Case> cases = {
        {"grey", cv::Mat(3, 3, CV_8UC1, cv::Scalar(77)), {77, 77, 77}},
        {"four channels keep their order", cv::Mat(3, 3, CV_8UC4, cv::Scalar(10, 20, 30, 40)), {10, 20, 30}},
        {"16-bit colour", cv::Mat(3, 3, CV_16UC3, cv::Scalar(0, 257 * 100, 65535)), {0, 100, 255}},
        {"16-bit grey", cv::Mat(3, 3, CV_16UC1, cv::Scalar(257 * 50)), {50, 50, 50}},
        {"float colour", cv::Mat(3, 3, CV_32FC3, cv::Scalar(0.0, 0.5, 1.0)), {0, 128, 255}},
        {"two channels", cv::Mat(3, 3, CV_8UC2, cv::Scalar(60, 200)), {60, 60, 60}},
    };
    for (const auto& c : cases) {
        const cv::Mat colour = AsColourFrame(c.frame);
        ASSERT_EQ(colour.type(), CV_8UC3) << c.name;
        EXPECT_EQ(colour.size(), c.frame.size()) << c.name;
        EXPECT_EQ(colour.at<cv::Vec3b>(1, 1), c.expected) << c.name;
    }
}

TEST(ComposeFrame, ConvertsFramesAndSurvivesDegenerateOnes)
{
    const std::vector<cv::Mat> frames = {cv::Mat(), cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255)),
                                         cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)),
                                         cv::Mat(48, 64, CV_16UC4, cv::Scalar::all(40000))};
    for (const auto& frame : frames) {
        const FrameOutcome out = ComposeFrame(frame);
        // Holds for the empty frame too, whose result must be empty; the types are checked only
        // where there are pixels.
        EXPECT_EQ(out.result.size(), frame.size());
        if (!frame.empty()) {
            EXPECT_EQ(out.result.type(), CV_8UC3);
            EXPECT_EQ(out.binary.type(), CV_8UC1);
        }
    }
}

namespace {

// Shared by the four switches below, which are plain functions and have nowhere else to record the
// order of calls.
std::vector<std::string> queried;

// The comma operator records the name first and then answers false.
bool QueryInput() { return queried.push_back("input"), false; }
bool QueryGrey() { return queried.push_back("grey"), false; }
bool QueryBinary() { return queried.push_back("binary"), false; }
bool QueryResult() { return queried.push_back("result"), false; }

}  // namespace

TEST(ProcessFrame, AsksEachViewSwitchOncePerFrameInViewOrder)
{
    const RunSettings saved = Settings();
    Settings().showInput = QueryInput;
    Settings().showGrey = QueryGrey;
    Settings().showBinary = QueryBinary;
    Settings().showResult = QueryResult;
    queried.clear();

    const cv::Mat frame(60, 80, CV_8UC3, cv::Scalar(200, 200, 200));
    // Two frames tell once per frame from once per run: the log must hold the four names twice, in
    // the same order.
    ProcessFrame(frame);
    ProcessFrame(frame);
    Settings() = saved;

    const std::vector<std::string> once = {"input", "grey", "binary", "result"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(queried, twice);
}

TEST(RunSettings, AnswerInitialValuesUntilFilledIn)
{
    // Needed because the settings outlive a single test and may have been changed before this one.
    ResetSettings();
    EXPECT_EQ(Settings().sourceChoice(), 0);
    EXPECT_FALSE(Settings().showInput());
    EXPECT_FALSE(Settings().showGrey());
    EXPECT_FALSE(Settings().showBinary());
    EXPECT_TRUE(Settings().showResult());
}
