// The optimised pipeline against the straightforward one kept in
// reference_pipeline: same squares, same (slot, rotation) decisions, distances
// within 1e-3, result pictures differing in at most 0.01% of the pixels by at
// most one level.

#include "frame_driver.h"
#include "marker_matcher.h"
#include "marker_set.h"
#include "reference_pipeline.h"
#include "result_composition.h"
#include "turned_patch.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrevim;

namespace {

constexpr double kDistanceTolerance = 1e-3;
constexpr double kPixelShareTolerance = 1e-4;

struct Scene {
    std::string name;
    cv::Mat frame;
};

// Scene building lives here until the shared scene library is in.
cv::Mat Glyph(int k)
{
    cv::Mat g(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255));
    if (k == 0) {
        cv::rectangle(g, cv::Rect(30, 30, 40, 140), cv::Scalar(0), cv::FILLED);
        cv::rectangle(g, cv::Rect(100, 30, 70, 60), cv::Scalar(0), cv::FILLED);
    } else if (k == 1) {
        cv::rectangle(g, cv::Rect(30, 120, 140, 40), cv::Scalar(0), cv::FILLED);
        cv::circle(g, {60, 60}, 30, cv::Scalar(0), cv::FILLED);
    } else {
        const std::vector<cv::Point> t = {{40, 160}, {160, 160}, {100, 40}};
        cv::fillConvexPoly(g, t, cv::Scalar(0));
        cv::rectangle(g, cv::Rect(140, 30, 30, 30), cv::Scalar(0), cv::FILLED);
    }
    return g;
}

cv::Mat Printed(int k)
{
    cv::Mat m(400, 400, CV_8UC3, cv::Scalar::all(255));
    cv::rectangle(m, cv::Rect(40, 40, 320, 320), cv::Scalar::all(0), cv::FILLED);
    cv::cvtColor(Glyph(k), m(cv::Rect(100, 100, 200, 200)), cv::COLOR_GRAY2BGR);
    return m;
}

// Warps picture onto corners; returns where the picture's point p lands.
cv::Point Place(cv::Mat& frame, const cv::Mat& picture, const std::vector<cv::Point2f>& corners,
                cv::Point2f p = {})
{
    const std::vector<cv::Point2f> from = {
        {0, 0}, {0, float(picture.rows)}, {float(picture.cols), float(picture.rows)}, {float(picture.cols), 0}};
    const cv::Mat h = cv::getPerspectiveTransform(from, corners);
    cv::warpPerspective(picture, frame, h, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    std::vector<cv::Point2f> at;
    cv::perspectiveTransform(std::vector<cv::Point2f>{p}, at, h);
    return cv::Point(cvRound(at[0].x), cvRound(at[0].y));
}

std::vector<cv::Point2f> Pose(cv::Point2f centre, float side, float angle, float tilt)
{
    std::vector<cv::Point2f> p;
    const float pi = 3.14159265f;
    const float a[4] = {angle + pi * 1.25f, angle + pi * 0.75f, angle + pi * 0.25f, angle - pi * 0.25f};
    for (int k = 0; k < 4; ++k) {
        const float r = side * 0.7071f * (k < 2 ? 1 + tilt : 1 - tilt);
        p.push_back(centre + cv::Point2f(r * std::cos(a[k]), r * std::sin(a[k])));
    }
    return p;
}

cv::Mat MakeScene(cv::Size size, int markers, double noise, int seed)
{
    cv::RNG rng(seed);
    cv::Mat coarse(size.height / 8 + 1, size.width / 8 + 1, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 60, 200);
    cv::Mat frame;
    cv::resize(coarse, frame, size, 0, 0, cv::INTER_CUBIC);
    const int cols = markers <= 3 ? 3 : 4, rows = std::max(2, (markers + cols - 1) / cols);
    for (int i = 0; i < markers; ++i) {
        const cv::Point2f c((i % cols + 0.5f) * size.width / cols, (i / cols + 0.5f) * size.height / rows);
        const float side = size.height / (markers <= 3 ? 4.5f : 7.5f);
        Place(frame, Printed(i % 3), Pose(c, side, rng.uniform(-3.f, 3.f), rng.uniform(0.f, 0.15f)));
    }
    for (int i = 0; i < 6; ++i) {
        const cv::Point2f c(rng.uniform(0.f, float(size.width)), rng.uniform(0.f, float(size.height)));
        cv::Mat plain(10, 10, CV_8UC3, cv::Scalar::all(i % 2 ? 30 : 230));
        Place(frame, plain, Pose(c, rng.uniform(20.f, size.height / 6.f), rng.uniform(0.f, 1.f), 0.05f));
    }
    cv::GaussianBlur(frame, frame, {0, 0}, 0.8);
    if (noise > 0) {
        cv::Mat n(size, CV_16SC3);
        rng.fill(n, cv::RNG::NORMAL, 0, noise);
        cv::Mat wide;
        frame.convertTo(wide, CV_16SC3);
        cv::add(wide, n, wide);
        wide.convertTo(frame, CV_8UC3);
    }
    return frame;
}

MarkerSet TestMarkers()
{
    MarkerSet set;
    cv::RNG rng(5);
    for (int i = 0; i < kSlotCount; ++i) {
        cv::Mat replacement(90 + 40 * i, 160 - 20 * i, CV_8UC3);
        rng.fill(replacement, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(replacement, replacement, {0, 0}, 3);
        set.slots[i] = {Glyph(i), replacement};
    }
    return set;
}

std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    for (cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720)})
        for (int markers : {0, 3, 12})
            for (double noise : {0.0, 12.0, 40.0})
                scenes.push_back({std::to_string(size.width) + "x" + std::to_string(size.height) + " markers " +
                                      std::to_string(markers) + " noise " + std::to_string(int(noise)),
                                  MakeScene(size, markers, noise, markers * 31 + int(noise))});
    return scenes;
}

void ExpectSameMatches(const std::vector<SquareMatch>& ours, const std::vector<SquareMatch>& reference,
                       const std::string& name)
{
    ASSERT_EQ(ours.size(), reference.size()) << name;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].square, reference[i].square) << name << " match " << i;
        EXPECT_EQ(ours[i].rotation, reference[i].rotation) << name << " match " << i;
        EXPECT_EQ(ours[i].slot, reference[i].slot) << name << " match " << i;
        EXPECT_NEAR(ours[i].distance, reference[i].distance, kDistanceTolerance) << name << " match " << i;
    }
}

void ExpectNearlySamePicture(const cv::Mat& ours, const cv::Mat& reference, const std::string& name)
{
    ASSERT_EQ(ours.size(), reference.size()) << name;
    ASSERT_EQ(ours.type(), reference.type()) << name;
    cv::Mat diff;
    cv::absdiff(ours, reference, diff);
    cv::Mat channels[3];
    cv::split(diff, channels);
    const cv::Mat changed = (channels[0] | channels[1] | channels[2]) > 0;
    EXPECT_LE(cv::norm(diff, cv::NORM_INF), 1.0) << name;
    EXPECT_LE(cv::countNonZero(changed), kPixelShareTolerance * ours.total()) << name;
}

class Equivalence : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        Markers() = TestMarkers();
    }
    void TearDown() override { Markers() = saved_; }

private:
    MarkerSet saved_;
};

}  // namespace

TEST_F(Equivalence, WholeFramesAgreeWithTheStraightforwardPath)
{
    int matched = 0;
    for (const Scene& scene : Scenes()) {
        const FrameOutcome ours = ComposeFrame(scene.frame);
        EXPECT_EQ(ours.squares, reference::FindSquares(ours.binary)) << scene.name;
        std::vector<SquareMatch> matches;
        const cv::Mat result = reference::ComposeResult(ours.upright, ours.squares, &matches);
        ExpectSameMatches(ours.matches, matches, scene.name);
        ExpectNearlySamePicture(ours.result, result, scene.name);
        matched += static_cast<int>(matches.size());
    }
    EXPECT_GT(matched, 30) << "the scenes must exercise matching and painting";
}

TEST_F(Equivalence, SquaresCrossingTheFrameEdgeAgree)
{
    // A marker whose field pokes out of the frame: its square reaches outside,
    // where the patch reads 0 and the paint is clipped.
    cv::Mat frame(300, 400, CV_8UC3, cv::Scalar::all(140));
    const std::vector<cv::Point2f> pose = Pose({56, 150}, 240, 0.0f, 0.0f);
    SquareList squares;
    for (cv::Point2f field : {cv::Point2f(100, 100), cv::Point2f(100, 300), cv::Point2f(300, 300), cv::Point2f(300, 100)})
        squares.push_back(Place(frame, Printed(0), pose, field));
    ASSERT_LT(squares[0].x, 0);
    Place(frame, Printed(1), Pose({380, 260}, 200, -0.2f, 0.0f));
    const FrameOutcome found = ComposeFrame(frame);
    squares.insert(squares.end(), found.squares.begin(), found.squares.end());
    const SquareList extra = {{-30, -20}, {-25, 120}, {110, 115}, {105, -25},  // beyond the top-left corner
                              {300, 200}, {305, 340}, {450, 335}, {440, 195},  // beyond the bottom-right corner
                              {-500, -500}, {-500, -300}, {-300, -300}, {-300, -500}};  // wholly outside
    squares.insert(squares.end(), extra.begin(), extra.end());
    std::vector<SquareMatch> ours, reference;
    const cv::Mat ourResult = ComposeResult(frame, squares, &ours);
    const cv::Mat referenceResult = reference::ComposeResult(frame, squares, &reference);
    ExpectSameMatches(ours, reference, "edge");
    ExpectNearlySamePicture(ourResult, referenceResult, "edge");
    EXPECT_GE(reference.size(), 1u) << "a cut marker should still be recognised";
}

TEST_F(Equivalence, PaintingAgreesWherePaintIsClippedOrTiny)
{
    const cv::Mat frame = MakeScene({320, 240}, 0, 0.0, 3);
    struct Case {
        std::string name;
        Square square;
    };
    const std::vector<Case> cases = {
        {"inside", {{{60, 50}, {70, 190}, {230, 180}, {210, 40}}}},
        {"tiny", {{{100, 100}, {100, 103}, {103, 103}, {103, 100}}}},
        {"over the left edge", {{{-80, 20}, {-70, 200}, {90, 210}, {80, 30}}}},
        {"over the bottom right", {{{250, 170}, {255, 300}, {400, 290}, {380, 160}}}},
        {"covering the frame", {{{-100, -100}, {-90, 400}, {450, 380}, {420, -90}}}},
        {"outside", {{{400, 300}, {400, 350}, {450, 350}, {450, 300}}}},
        {"traced clockwise", {{{60, 50}, {210, 40}, {230, 180}, {70, 190}}}},
    };
    for (const auto& c : cases) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            for (int r = 0; r < 4; ++r) {
                cv::Mat ours = frame.clone(), theirs = frame.clone();
                PasteReplacement(slot, ours, c.square, r);
                reference::PasteReplacement(slot, theirs, c.square, r);
                EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0) << c.name << " slot " << slot << " r " << r;
            }
        }
    }
}

TEST(RectifyTurns, HoldsTheFourRotationsOfTheSquare)
{
    cv::RNG rng(11);
    cv::Mat frame(240, 320, CV_8UC3);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(frame, frame, {0, 0}, 2);
    const Square square = {cv::Point(40, 30), cv::Point(60, 200), cv::Point(260, 210), cv::Point(250, 20)};
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
    const cv::Mat colourTurns = RectifyTurns(frame, square, kPatternSize, cv::INTER_CUBIC);
    for (int r = 0; r < 4; ++r) {
        const cv::Mat expected = reference::RectifySquare(frame, square, r);
        cv::Mat fromColour;
        cv::cvtColor(TurnOf(colourTurns, r), fromColour, cv::COLOR_RGB2GRAY);
        // Only the matrices' round-off differs: a few pixels by a level or so.
        EXPECT_LE(cv::norm(fromColour, expected, cv::NORM_L1), 0.001 * 255 * expected.total()) << "r " << r;
        const cv::Mat fromGrey = TurnOf(RectifyTurns(grey, square, kPatternSize, cv::INTER_CUBIC), r);
        EXPECT_LE(cv::norm(fromGrey, expected, cv::NORM_INF), 2.0) << "r " << r;
    }
}

TEST(FindSquares, SkippingSpecksChangesNothing)
{
    // Specks of every size around the 400-pixel bound, and larger shapes.
    cv::RNG rng(17);
    cv::Mat binary = cv::Mat::zeros(480, 640, CV_8UC1);
    for (int i = 0; i < 400; ++i) {
        const cv::Point at(rng.uniform(0, 640), rng.uniform(0, 480));
        const cv::Size size(rng.uniform(1, 30), rng.uniform(1, 30));
        cv::rectangle(binary, cv::Rect(at, size), cv::Scalar(i % 5 ? 255 : 0), cv::FILLED);
    }
    for (int i = 0; i < 20; ++i) {
        const std::vector<cv::Point2f> corners = Pose({rng.uniform(0.f, 640.f), rng.uniform(0.f, 480.f)},
                                                      rng.uniform(18.f, 90.f), rng.uniform(0.f, 2.f), 0.05f);
        std::vector<cv::Point> poly(corners.begin(), corners.end());
        cv::fillConvexPoly(binary, poly, cv::Scalar(i % 3 ? 255 : 0));
    }
    const SquareList ours = FindSquares(binary);
    EXPECT_EQ(ours, reference::FindSquares(binary));
    EXPECT_GE(ours.size(), 4u * 5) << "the picture must hold squares";
}
