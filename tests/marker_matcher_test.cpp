/*
 * Pins down how a seen patch becomes a slot number: stretching its grey levels, cutting it out of
 * a frame, comparing it with stored patterns, and loading those patterns from a folder. Matching
 * reads the global set behind Markers(), so tests that change that set save it first and put it
 * back. Slots are numbered from 1 in results but from 0 in the slots array, and a result of 0
 * means no marker. Most inputs are flat greys, so each expected distance can be worked out by
 * hand.
 */
#include "marker_matcher.h"
#include "markers/marker_set.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrevim;
namespace fs = std::filesystem;

namespace {

cv::Mat Uniform(int value) { return cv::Mat(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(value)); }

// Uniform 200 with a dark 56 x 56 block: exactly 0.28 from the plain pattern.
cv::Mat DarkBlock(int side = 56)
{
    // The distance is the L2 norm of the difference divided by that of the stored pattern. Against
    // Uniform(200) only the block differs, by 200 per pixel, so the result is side / 200: 56 gives
    // 0.28 and 40 gives 0.2.
    cv::Mat patch = Uniform(200);
    patch(cv::Rect(10, 10, side, side)).setTo(0);
    return patch;
}

class MarkerMatcher : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Markers(); }
    void TearDown() override { Markers() = saved_; }
    // Starts from a default set, so slots not given a pattern hold nothing from an earlier call.
    // It writes by index without growing slots, so pass no more patterns than a default set has.
    void SetPatterns(std::vector<cv::Mat> patterns)
    {
        Markers() = MarkerSet();
        for (size_t i = 0; i < patterns.size(); ++i)
            Markers().slots[i].pattern = patterns[i];
    }

private:
    MarkerSet saved_;
};

}  // namespace

TEST(StretchPatch, MapsFourPMinus256Saturated)
{
    // The values sit around both ends of the range: 64 gives exactly 0, 65 gives 4, 127 gives 252,
    // and 128 would give 256 and is held at 255.
    cv::Mat patch = (cv::Mat_<uchar>(1, 7) << 0, 64, 65, 100, 127, 128, 255);
    StretchPatch(patch);
    const cv::Mat expected = (cv::Mat_<uchar>(1, 7) << 0, 0, 4, 144, 252, 255, 255);
    EXPECT_EQ(cv::norm(patch, expected, cv::NORM_INF), 0.0);
}

TEST_F(MarkerMatcher, NamesTheNearestSlotBelowTheStrictLimit)
{
    SetPatterns({Uniform(200), Uniform(60), Uniform(120)});
    struct Case {
        cv::Mat patch;
        double limit;
        int slot;
        double distance;
    };
    // Distances are relative to the stored pattern. Uniform(60) is 140/200 = 0.7 from slot 1, 0
    // from slot 2 and 60/120 = 0.5 from slot 3; Uniform(255) is nearest to slot 1 at 55/200 =
    // 0.275.
    const std::vector<Case> cases = {
        {Uniform(60), kMatchLimit, 2, 0.0},
        {DarkBlock(), kMatchLimit, 0, 0.28},          // exactly at the limit: no marker
        {DarkBlock(), 0.2800001, 1, 0.28},
        {DarkBlock(40), kMatchLimit, 1, 0.2},
        {Uniform(255), 0.0, 0, 0.275},                // nothing is below a zero limit
    };
    for (const auto& c : cases) {
        // No distance can be -1, so a call that left d unset would fail. The nearest distance is
        // expected even when the slot is 0.
        double d = -1;
        EXPECT_EQ(MatchPattern(c.patch, c.limit, &d), c.slot) << "limit " << c.limit;
        EXPECT_NEAR(d, c.distance, 1e-12);
    }
}

TEST_F(MarkerMatcher, TiesGoToTheLowerSlot)
{
    // Slot 1 is far off (90/10 = 9), so the tie lies between slots 2 and 3 and a result of 2
    // cannot come from merely defaulting to the first slot.
    SetPatterns({Uniform(10), Uniform(100), Uniform(100)});
    EXPECT_EQ(MatchPattern(Uniform(100), kMatchLimit), 2);
    SetPatterns({Uniform(100), Uniform(100), Uniform(100)});
    EXPECT_EQ(MatchPattern(Uniform(100), kMatchLimit), 1);
}

TEST_F(MarkerMatcher, SlotsWithoutAUsablePatternNeverMatch)
{
    // Empty slots are passed over without renumbering: the only pattern still answers as slot 2.
    SetPatterns({cv::Mat(), Uniform(100), cv::Mat()});
    EXPECT_EQ(MatchPattern(Uniform(100), kMatchLimit), 2);
    SetPatterns({});
    double d = 0;
    EXPECT_EQ(MatchPattern(Uniform(100), kMatchLimit, &d), 0);
}

TEST(RectifySquare, RotationRPutsPointROnThePatchOrigin)
{
    // Four grey quadrants; the square's Points run TL, BL, BR, TR.
    cv::Mat frame(400, 400, CV_8UC3, cv::Scalar::all(0));
    const int quadrant[4] = {40, 80, 160, 220};  // TL, BL, BR, TR
    // Equal values in all three channels survive the conversion to grey unchanged, which lets the
    // probes below compare exactly.
    frame(cv::Rect(100, 100, 100, 100)).setTo(cv::Scalar::all(quadrant[0]));
    frame(cv::Rect(100, 200, 100, 100)).setTo(cv::Scalar::all(quadrant[1]));
    frame(cv::Rect(200, 200, 100, 100)).setTo(cv::Scalar::all(quadrant[2]));
    frame(cv::Rect(200, 100, 100, 100)).setTo(cv::Scalar::all(quadrant[3]));
    const Square square = {cv::Point(100, 100), cv::Point(100, 300), cv::Point(300, 300), cv::Point(300, 100)};

    for (int r = 0; r < 4; ++r) {
        const cv::Mat patch = RectifySquare(frame, square, r);
        ASSERT_EQ(patch.type(), CV_8UC1);
        ASSERT_EQ(patch.size(), cv::Size(kPatternSize, kPatternSize));
        // Patch corners in pairing order: (0,0), (0,h), (w,h), (w,0).
        const cv::Point probe[4] = {{20, 20}, {20, 180}, {180, 180}, {180, 20}};
        // Patch corner k shows square point (r + k) % 4. With r = 1 the corners read BL, BR, TR,
        // TL: 80, 160, 220, 40. The probes lie 20 pixels inside, clear of blending at the quadrant
        // borders.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(patch.at<uchar>(probe[k]), quadrant[(r + k) % 4]) << "r " << r << " corner " << k;
    }
}

TEST(RectifySquare, PixelsFromOutsideTheFrameAreZero)
{
    const cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(255));
    // The square is as large as the patch, so patch (x, y) comes from about frame (50 + x, 50 +
    // y): (10, 10) lies inside the 100 x 100 frame, (190, 190) far outside it.
    const Square square = {cv::Point(50, 50), cv::Point(50, 250), cv::Point(250, 250), cv::Point(250, 50)};
    const cv::Mat first = RectifySquare(frame, square, 0);
    EXPECT_EQ(first.at<uchar>(190, 190), 0);
    EXPECT_EQ(first.at<uchar>(10, 10), 255);
    EXPECT_EQ(cv::norm(first, RectifySquare(frame, square, 0), cv::NORM_INF), 0.0);
}

TEST(LoadMarkerSet, RecordsEachUnusableFileAndKeepsTheRest)
{
    const fs::path dir = fs::temp_directory_path() / ("ostrevim-markers-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const cv::Mat pattern = Uniform(255);
    cv::imwrite((dir / "pat1.png").string(), pattern);
    cv::imwrite((dir / "pat2.png").string(), cv::Mat(100, 200, CV_8UC1, cv::Scalar(0)));  // wrong size
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // folder is loaded.
    std::ofstream(dir / "pat3.png") << "not an image";
    cv::imwrite((dir / "virtual1.bmp").string(), cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    cv::imwrite((dir / "virtual2.jpg").string(), cv::Mat(30, 40, CV_8UC1, cv::Scalar(90)));  // grey: loaded as colour
    // virtual3.bmp missing

    const MarkerSet saved = Markers();
    LoadMarkerSet(dir.string());
    // Keep a copy, then restore the global set and delete the folder before any check, so a
    // failing ASSERT cannot leave either behind for later tests.
    const MarkerSet loaded = Markers();
    Markers() = saved;
    fs::remove_all(dir);

    EXPECT_FALSE(loaded.slots[0].pattern.empty());
    EXPECT_TRUE(loaded.slots[1].pattern.empty());
    EXPECT_TRUE(loaded.slots[2].pattern.empty());
    EXPECT_EQ(loaded.slots[0].replacement.type(), CV_8UC3);
    EXPECT_EQ(loaded.slots[1].replacement.type(), CV_8UC3);
    EXPECT_TRUE(loaded.slots[2].replacement.empty());

    // Must stop the test on a mismatch, since the lines below index three entries.
    ASSERT_EQ(loaded.problems.size(), 3u);
    EXPECT_NE(loaded.problems[0].file.find("pat2.png"), std::string::npos);
    EXPECT_NE(loaded.problems[0].reason.find("200 x 200"), std::string::npos);
    EXPECT_NE(loaded.problems[1].file.find("pat3.png"), std::string::npos);
    EXPECT_NE(loaded.problems[2].file.find("virtual3.bmp"), std::string::npos);
    const std::string text = DescribeLoadProblems(loaded);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}
