#include "markers/marker_set.h"
#include "result_composition.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace ostrevim;

namespace {

// A chiral glyph on white (a bar and an off-centre block): its mirror image is
// far from every turn of it.
cv::Mat Glyph()
{
    cv::Mat g(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255));
    cv::rectangle(g, cv::Rect(30, 30, 40, 140), cv::Scalar(0), cv::FILLED);
    cv::rectangle(g, cv::Rect(100, 30, 70, 60), cv::Scalar(0), cv::FILLED);
    return g;
}

// Four coloured quadrants: red, green / blue, yellow (BGR).
cv::Mat Quadrants(cv::Scalar tl, cv::Scalar tr, cv::Scalar bl, cv::Scalar br)
{
    cv::Mat q(120, 160, CV_8UC3);
    q(cv::Rect(0, 0, 80, 60)).setTo(tl);
    q(cv::Rect(80, 0, 80, 60)).setTo(tr);
    q(cv::Rect(0, 60, 80, 60)).setTo(bl);
    q(cv::Rect(80, 60, 80, 60)).setTo(br);
    return q;
}

const cv::Scalar kRed(0, 0, 255), kGreen(0, 255, 0), kBlue(255, 0, 0), kYellow(0, 255, 255);
const cv::Scalar kCyan(255, 255, 0), kMagenta(255, 0, 255), kWhite(255, 255, 255), kGrey(90, 90, 90);

// The glyph drawn at 200 x 200 into a grey frame, turned by `turns` quarter turns clockwise.
cv::Mat FrameWithGlyph(int turns)
{
    cv::Mat frame(400, 400, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::Mat glyph = Glyph();
    for (int i = 0; i < turns; ++i)
        cv::rotate(glyph, glyph, cv::ROTATE_90_CLOCKWISE);
    cv::cvtColor(glyph, frame(cv::Rect(100, 100, 200, 200)), cv::COLOR_GRAY2BGR);
    return frame;
}

// The field's corners in the order an outer boundary delivers them: TL, BL, BR, TR.
const SquareList kField = {{100, 100}, {100, 300}, {300, 300}, {300, 100}};

cv::Scalar At(const cv::Mat& m, int x, int y)
{
    const cv::Vec3b v = m.at<cv::Vec3b>(y, x);
    return cv::Scalar(v[0], v[1], v[2]);
}

class Composition : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        Markers() = MarkerSet();
        Markers().slots[0] = {Glyph(), Quadrants(kRed, kGreen, kBlue, kYellow), {}, {}};
    }
    void TearDown() override { Markers() = saved_; }

private:
    MarkerSet saved_;
};

}  // namespace

TEST_F(Composition, EmptyListGivesAnExactCopy)
{
    const cv::Mat frame = FrameWithGlyph(0);
    const cv::Mat result = ComposeResult(frame, {});
    EXPECT_EQ(cv::norm(result, frame, cv::NORM_INF), 0.0);
    EXPECT_NE(result.data, frame.data);
}

TEST_F(Composition, PaintsInTheRotationTheMarkerWasSeenIn)
{
    // Turning the glyph a quarter clockwise on screen puts its top-left on Point 3
    // (TR); the replacement turns with it.
    const cv::Point tl(130, 130), tr(270, 130), bl(130, 270), br(270, 270);
    struct Case {
        int turns;
        int rotation;
        cv::Point red, green, blue, yellow;  // where each quadrant lands
    };
    const std::vector<Case> cases = {
        {0, 0, tl, tr, bl, br}, {1, 3, tr, br, tl, bl}, {2, 2, br, bl, tr, tl}, {3, 1, bl, tl, br, tr}};
    for (const auto& c : cases) {
        const cv::Mat frame = FrameWithGlyph(c.turns);
        std::vector<SquareMatch> matches;
        const cv::Mat result = ComposeResult(frame, kField, &matches);
        ASSERT_EQ(matches.size(), 1u) << "turns " << c.turns;
        EXPECT_EQ(matches[0].slot, 1);
        EXPECT_EQ(matches[0].rotation, c.rotation);
        EXPECT_LT(matches[0].distance, 0.2);
        EXPECT_EQ(At(result, c.red.x, c.red.y), kRed) << "turns " << c.turns;
        EXPECT_EQ(At(result, c.green.x, c.green.y), kGreen) << "turns " << c.turns;
        EXPECT_EQ(At(result, c.blue.x, c.blue.y), kBlue) << "turns " << c.turns;
        EXPECT_EQ(At(result, c.yellow.x, c.yellow.y), kYellow) << "turns " << c.turns;
        EXPECT_EQ(At(result, 50, 50), At(frame, 50, 50)) << "outside the square stays";
    }
}

TEST_F(Composition, MirroredOutlineDoesNotMatch)
{
    // The same field traced the other way round (TL, TR, BR, BL) shows the glyph mirrored.
    const SquareList reversed = {{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    const cv::Mat frame = FrameWithGlyph(0);
    std::vector<SquareMatch> matches;
    const cv::Mat result = ComposeResult(frame, reversed, &matches);
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(cv::norm(result, frame, cv::NORM_INF), 0.0);
}

TEST_F(Composition, EveryMatchingRotationPaintsAndTheLaterCovers)
{
    // Slot 2 holds the glyph turned a quarter: the same square matches slot 1 in
    // rotation 0 and slot 2 in rotation 1, which paints last.
    cv::Mat turned;
    cv::rotate(Glyph(), turned, cv::ROTATE_90_CLOCKWISE);
    Markers().slots[1] = {turned, Quadrants(kCyan, kMagenta, kWhite, kGrey), {}, {}};
    std::vector<SquareMatch> matches;
    const cv::Mat result = ComposeResult(FrameWithGlyph(0), kField, &matches);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].slot, 1);
    EXPECT_EQ(matches[0].rotation, 0);
    EXPECT_EQ(matches[1].slot, 2);
    EXPECT_EQ(matches[1].rotation, 1);
    EXPECT_EQ(At(result, 130, 270), kCyan);  // slot 2's top-left sits on Point 1
}

TEST_F(Composition, MissingReplacementMatchesButPaintsNothing)
{
    Markers().slots[0].replacement.release();
    const cv::Mat frame = FrameWithGlyph(0);
    std::vector<SquareMatch> matches;
    const cv::Mat result = ComposeResult(frame, kField, &matches);
    EXPECT_EQ(matches.size(), 1u);
    EXPECT_EQ(cv::norm(result, frame, cv::NORM_INF), 0.0);
}
