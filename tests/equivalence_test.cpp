// The optimised pipeline against the straightforward one kept in
// reference_pipeline: same squares, same (slot, rotation) decisions, distances
// within 1e-3, result pictures differing in at most 0.01% of the pixels by at
// most one level.

#include "cubic_warp.h"
#include "demo_video.h"
#include "linear_warp.h"
#include "patch_distance.h"
#include "frame_driver.h"
#include "marker_matcher.h"
#include "marker_set.h"
#include "reference_pipeline.h"
#include "result_composition.h"
#include "scenes/marker_art.h"
#include "scenes/scene.h"
#include "turned_patch.h"
#ifdef OSTREVIM_WITH_BENCH_SCENES
#include "bench_scenes.h"
#endif

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

using scenes::MarkerPose;

// Markers on a grid, each turned and tilted its own way.
std::vector<MarkerPose> GridPoses(cv::Size size, int markers, float width, float tilt, int seed)
{
    std::vector<MarkerPose> poses;
    const int cols = markers <= 3 ? 3 : 4, rows = std::max(1, (markers + cols - 1) / cols);
    cv::RNG rng(seed);
    for (int i = 0; i < markers; ++i) {
        MarkerPose pose;
        pose.centre = {(i % cols + 0.5f) * size.width / cols, (i / cols + 0.5f) * size.height / rows};
        pose.width = width;
        pose.angle = rng.uniform(0.f, 360.f);
        pose.tiltX = rng.uniform(-tilt, tilt);
        pose.tiltY = rng.uniform(-tilt, tilt);
        poses.push_back(pose);
    }
    return poses;
}

cv::Mat MakeScene(cv::Size size, const std::vector<MarkerPose>& poses, double blur, double noise, int seed)
{
    cv::Mat frame = scenes::MakeBackground(size, seed);
    for (size_t i = 0; i < poses.size(); ++i)
        scenes::PlaceMarker(frame, static_cast<int>(i % 3) + 1, poses[i]);
    scenes::AddClutter(frame, 6, seed + 1);
    scenes::Degrade(frame, blur, noise, seed + 2);
    return frame;
}

std::vector<Scene> Scenes()
{
    std::vector<Scene> all;
    const auto add = [&](std::string name, cv::Mat frame) { all.push_back({std::move(name), std::move(frame)}); };
    for (cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720)}) {
        const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
        for (int markers : {0, 3, 12}) {
            const float width = size.height * (markers <= 3 ? 0.22f : 0.14f);
            const auto poses = GridPoses(size, markers, width, 30.f, markers + size.width);
            add(at + " markers " + std::to_string(markers), MakeScene(size, poses, 0.8, 3.0, 7));
        }
        // Blur and noise push distances towards the limit, where the screen
        // and the grey warp must not change a decision.
        for (double noise : {10.0, 25.0, 45.0})
            add(at + " noise " + std::to_string(int(noise)),
                MakeScene(size, GridPoses(size, 6, size.height * 0.2f, 35.f, int(noise)), 1.5, noise, 11));
        for (double blur : {2.5, 4.0})
            add(at + " blur " + std::to_string(blur),
                MakeScene(size, GridPoses(size, 6, size.height * 0.2f, 20.f, int(blur)), blur, 4.0, 13));
    }
    const cv::Size vga(640, 480);
    add("small markers", MakeScene(vga, GridPoses(vga, 12, 34.f, 20.f, 3), 0.6, 2.0, 17));
    add("large steep markers", MakeScene(vga, GridPoses(vga, 3, 260.f, 60.f, 4), 0.8, 3.0, 19));
    // Markers cut by the frame's edges and corners.
    std::vector<MarkerPose> edge = GridPoses(vga, 4, 150.f, 15.f, 5);
    const cv::Point2f edgeCentres[4] = {{10, 200}, {630, 300}, {320, 5}, {636, 476}};
    for (int i = 0; i < 4; ++i)
        edge[i].centre = edgeCentres[i];
    add("markers over the edges", MakeScene(vga, edge, 0.8, 3.0, 23));
    // The demo's moving, turning, half-hidden markers, also as a camera's or a
    // video file's compression leaves them.
    for (int i = 0; i < 300; i += 15) {
        const cv::Mat picture = RenderDemoFrame(i).picture;
        add("demo frame " + std::to_string(i), picture);
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 70});
        add("demo frame " + std::to_string(i) + " as JPEG", cv::imdecode(jpeg, cv::IMREAD_COLOR));
    }
#ifdef OSTREVIM_WITH_BENCH_SCENES
    for (cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(1920, 1080)})
        for (int markers : {0, 3, 12})
            add("benchmark " + std::to_string(size.width) + " markers " + std::to_string(markers),
                bench::SceneFor(size, markers).ours);
#endif
    return all;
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
        LoadMarkerSet(OSTREVIM_MARKER_DIR);
        ASSERT_TRUE(Markers().problems.empty()) << DescribeLoadProblems(Markers());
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
    MarkerPose cut;
    cut.centre = {57, 150};
    cut.width = 180;
    SquareList squares;
    for (const cv::Point2f& corner : scenes::PlaceMarker(frame, 1, cut).field)
        squares.emplace_back(cvRound(corner.x), cvRound(corner.y));
    ASSERT_LT(squares[0].x, 0);
    MarkerPose whole;
    whole.centre = {300, 200};
    whole.width = 150;
    whole.angle = 20;
    scenes::PlaceMarker(frame, 2, whole);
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
    const cv::Mat frame = scenes::MakeBackground({320, 240}, 3);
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

namespace {

// The one-patch rectification done with OpenCV's own warp, of any picture type.
cv::Mat RectifyTurns(const cv::Mat& picture, const Square& square, int side)
{
    cv::Mat turns = cv::Mat::zeros(side + 1, side + 1, picture.type());
    cv::warpPerspective(picture, turns, TurnsMatrix(square, side), turns.size(), cv::INTER_CUBIC,
                        cv::BORDER_TRANSPARENT, cv::Scalar());
    return turns;
}

}  // namespace

TEST(RectifyTurns, HoldsTheFourRotationsOfTheSquare)
{
    cv::RNG rng(11);
    cv::Mat frame(240, 320, CV_8UC3);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(frame, frame, {0, 0}, 2);
    const Square square = {cv::Point(40, 30), cv::Point(60, 200), cv::Point(260, 210), cv::Point(250, 20)};
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
    const cv::Mat colourTurns = RectifyTurns(frame, square, kPatternSize);
    for (int r = 0; r < 4; ++r) {
        const cv::Mat expected = reference::RectifySquare(frame, square, r);
        cv::Mat fromColour;
        cv::cvtColor(TurnOf(colourTurns, r), fromColour, cv::COLOR_RGB2GRAY);
        // Only the matrices' round-off differs: a few pixels by a level or so.
        EXPECT_LE(cv::norm(fromColour, expected, cv::NORM_L1), 0.001 * 255 * expected.total()) << "r " << r;
        const cv::Mat fromGrey = TurnOf(RectifyTurns(grey, square, kPatternSize), r);
        EXPECT_LE(cv::norm(fromGrey, expected, cv::NORM_INF), 2.0) << "r " << r;
    }
}

TEST(GreyWarps, AgreeWithOpenCVsWarps)
{
    // Squares inside, across every edge, beyond the picture, seen steeply, and
    // pictures too small for a whole neighbourhood.
    struct Case {
        std::string name;
        cv::Size picture;
        Square square;
        int side;
    };
    const std::vector<Case> cases = {
        {"inside", {320, 240}, {{{40, 30}, {60, 200}, {260, 210}, {250, 20}}}, 200},
        {"turned and steep", {320, 240}, {{{300, 10}, {20, 40}, {90, 200}, {250, 120}}}, 200},
        {"across the left and top", {320, 240}, {{{-60, -40}, {-50, 120}, {110, 115}, {105, -45}}}, 200},
        {"across the right and bottom", {320, 240}, {{{200, 150}, {205, 300}, {360, 290}, {340, 145}}}, 200},
        {"wholly outside", {320, 240}, {{{-500, -500}, {-500, -300}, {-300, -300}, {-300, -500}}}, 50},
        {"odd side", {320, 240}, {{{50, 50}, {50, 120}, {121, 121}, {120, 51}}}, 37},
        {"tiny picture", {5, 3}, {{{0, 0}, {0, 3}, {5, 3}, {5, 0}}}, 11},
        {"one-pixel patch", {320, 240}, {{{10, 10}, {10, 30}, {30, 30}, {30, 10}}}, 0},
    };
    cv::RNG rng(23);
    for (const Case& c : cases) {
        cv::Mat grey(c.picture, CV_8UC1);
        rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(grey, grey, {0, 0}, 1.5);
        const std::array<cv::Point2f, 4> from = RotatedCorners(c.square, 0);
        const cv::Mat matrix = PerspectiveFloat(from, RectangleCorners(c.side, c.side));
        const cv::Mat untouched(c.side + 1, c.side + 1, CV_8UC1, cv::Scalar(77));
        cv::Mat ours = untouched.clone(), theirs = untouched.clone();
        WarpCubicGrey(grey, matrix, ours);
        cv::warpPerspective(grey, theirs, matrix, theirs.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
        // 14-bit weights against OpenCV's 15-bit ones: a level at most, rarely.
        EXPECT_LE(cv::norm(ours, theirs, cv::NORM_INF), 1.0) << c.name;
        EXPECT_LE(cv::countNonZero(ours != theirs), 0.01 * ours.total() + 1) << c.name;
        ours = untouched.clone(), theirs = untouched.clone();
        WarpLinearGrey(grey, matrix, ours);
        cv::warpPerspective(grey, theirs, matrix, theirs.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0) << c.name << " bilinear";
    }
}

TEST(PatchDistance, AgreesWithCvNormOnViewsOfAnyWidth)
{
    // Widths around the 16-pixel blocks, and views into wider pictures.
    cv::RNG rng(29);
    for (int width : {1, 15, 16, 17, 50, 200}) {
        cv::Mat a(40, width + 7, CV_8UC1), b(40, width + 3, CV_8UC1);
        rng.fill(a, cv::RNG::UNIFORM, 0, 256);
        rng.fill(b, cv::RNG::UNIFORM, 0, 256);
        const cv::Mat va = a(cv::Rect(5, 0, width, 40)), vb = b(cv::Rect(2, 0, width, 40));
        const double l2 = cv::norm(va, vb, cv::NORM_L2);
        EXPECT_EQ(SquaredDistance(va, vb), int64_t(std::llround(l2 * l2))) << "width " << width;
        EXPECT_DOUBLE_EQ(RelativeDistance(va, vb, SquaredNorm(vb)), cv::norm(va, vb, cv::NORM_RELATIVE | cv::NORM_L2))
            << "width " << width;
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
        const cv::RotatedRect box({rng.uniform(0.f, 640.f), rng.uniform(0.f, 480.f)},
                                  {rng.uniform(18.f, 90.f), rng.uniform(18.f, 90.f)}, rng.uniform(0.f, 90.f));
        cv::Point2f corners[4];
        box.points(corners);
        std::vector<cv::Point> poly(corners, corners + 4);
        cv::fillConvexPoly(binary, poly, cv::Scalar(i % 3 ? 255 : 0));
    }
    const SquareList ours = FindSquares(binary);
    EXPECT_EQ(ours, reference::FindSquares(binary));
    EXPECT_GE(ours.size(), 4u * 5) << "the picture must hold squares";
}
