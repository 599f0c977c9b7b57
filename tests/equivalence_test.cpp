// The optimised pipeline against the straightforward one kept in
// reference_pipeline: the same squares, the same (slot, rotation) decisions
// with the same distances, and the same result pictures, pixel for pixel, for
// the shipped markers and for patterns made to trip a shortcut up.

#include "kernels/cubic_warp.h"
#include "demo_video.h"
#include "equivalence_checks.h"
#include "kernels/patch_distance.h"
#include "frame_driver.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "reference_pipeline.h"
#include "result_composition.h"
#include "run_settings.h"
#include "scenes/marker_art.h"
#include "scenes/scene.h"
#ifdef OSTREVIM_WITH_BENCH_SCENES
#include "bench_scenes.h"
#endif

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace ostrevim;

namespace {


// A frame to run through both pipelines, with the name that failure messages show. Copying a Scene
// copies the cv::Mat header only, so copies share their pixels and the tests must treat the frame
// as read-only.
struct Scene {
    std::string name;
    cv::Mat frame;
};

using scenes::MarkerPose;

// Markers on a grid, each turned and tilted its own way.
std::vector<MarkerPose> GridPoses(cv::Size size, int markers, float width, float tilt, int seed)
{
    std::vector<MarkerPose> poses;
    // Rounds the row count up: 12 markers give 4 columns and (12 + 3) / 4 = 3 rows. With 0 markers
    // the division gives 0, so max keeps at least one row.
    const int cols = markers <= 3 ? 3 : 4, rows = std::max(1, (markers + cols - 1) / cols);
    cv::RNG rng(seed);
    for (int i = 0; i < markers; ++i) {
        MarkerPose pose;
        // Each marker sits in the middle of its cell. For i = 5 of 6 markers on 640x480 there are
        // 4 columns and 2 rows, so the centre is (1.5 * 640 / 4, 1.5 * 480 / 2) = (240, 360).
        pose.centre = {(i % cols + 0.5f) * size.width / cols, (i / cols + 0.5f) * size.height / rows};
        pose.width = width;
        // The generator starts from the seed on every call, so the angle and tilts come out the
        // same on every run as long as they are drawn in this order. An extra draw here would
        // change every pose after it.
        pose.angle = rng.uniform(0.f, 360.f);
        pose.tiltX = rng.uniform(-tilt, tilt);
        pose.tiltY = rng.uniform(-tilt, tilt);
        poses.push_back(pose);
    }
    return poses;
}

// Builds one frame in the order a camera would see it: background, markers, clutter, then blur and
// noise over everything. Slots go 1, 2, 3, 1 and so on through the poses. Each random step has its
// own seed, derived from the one given.
cv::Mat MakeScene(cv::Size size, const std::vector<MarkerPose>& poses, double blur, double noise, int seed)
{
    cv::Mat frame = scenes::MakeBackground(size, seed);
    for (size_t i = 0; i < poses.size(); ++i)
        scenes::PlaceMarker(frame, static_cast<int>(i % 3) + 1, poses[i]);
    scenes::AddClutter(frame, 6, seed + 1);
    scenes::Degrade(frame, blur, noise, seed + 2);
    return frame;
}

// The order matters to the kept-outcome test, which runs through this list with a single outcome:
// the size goes from 640x480 to 1280x720 and back, with runs of equal size in between, so both a
// change of size and the reuse of pictures are covered.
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
        // The pose seed is the blur cut to an integer, 2 and 4, so the two blur levels also show
        // different poses.
        for (double blur : {2.5, 4.0})
            add(at + " blur " + std::to_string(blur),
                MakeScene(size, GridPoses(size, 6, size.height * 0.2f, 20.f, int(blur)), blur, 4.0, 13));
    }
    const cv::Size vga(640, 480);
    add("small markers", MakeScene(vga, GridPoses(vga, 12, 34.f, 20.f, 3), 0.6, 2.0, 17));
    add("large steep markers", MakeScene(vga, GridPoses(vga, 3, 260.f, 60.f, 4), 0.8, 3.0, 19));
    // Markers cut by the frame's edges and corners.
    std::vector<MarkerPose> edge = GridPoses(vga, 4, 150.f, 15.f, 5);
    // Centres for the left, right and top edges and the bottom-right corner. They replace the grid
    // centres only; the angles and tilts from GridPoses stay. All lie within 10 pixels of an edge,
    // far less than half the 150-pixel width, so each marker is cut.
    const cv::Point2f edgeCentres[4] = {{10, 200}, {630, 300}, {320, 5}, {636, 476}};
    for (int i = 0; i < 4; ++i)
        edge[i].centre = edgeCentres[i];
    add("markers over the edges", MakeScene(vga, edge, 0.8, 3.0, 23));
    // The demo's moving, turning, half-hidden markers, also as a camera's or a
    // video file's compression leaves them.
    for (int i = 0; i < 300; i += 15) {
        // Every 15th frame from 0 to 285 gives 20 pictures, and each is added twice: as drawn, and
        // after a JPEG round trip in memory at quality 70.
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

// Gives each test the marker set from the shipped directory and puts the earlier one back
// afterwards. Markers() is state shared by the whole program, so a test may replace patterns in it
// without affecting the tests that follow.
class Equivalence : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Markers();
        LoadMarkerSet(OSTREVIM_MARKER_DIR);
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the saved set returns even when the markers do not load.
        ASSERT_TRUE(Markers().problems.empty()) << DescribeLoadProblems(Markers());
    }
    void TearDown() override { Markers() = saved_; }

private:
    MarkerSet saved_;
};

}  // namespace

// Compares stage by stage on shared input: the reference finder gets our binary picture, and the
// reference composition gets our upright picture and our squares. A difference in one stage is
// therefore reported there and does not make the later comparisons fail as well.
TEST_F(Equivalence, WholeFramesAgreeWithTheStraightforwardPath)
{
    int matched = 0;
    for (const Scene& scene : Scenes()) {
        const FrameOutcome ours = ComposeFrame(scene.frame);
        EXPECT_EQ(ours.squares, reference::FindSquares(ours.binary)) << scene.name;
        std::vector<SquareMatch> matches;
        const cv::Mat result = reference::ComposeResult(ours.upright, ours.squares, &matches);
        ExpectSameMatches(ours.matches, matches, scene.name);
        ExpectSamePicture(ours.result, result, scene.name);
        matched += static_cast<int>(matches.size());
    }
    // Two empty match lists agree trivially, so without this floor the test could pass while
    // nothing was recognised or painted.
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
    // A flat list with four consecutive points for each square, so squares must be appended in
    // whole groups of four.
    SquareList squares;
    // The call draws the marker and returns its corners. It stands in the loop's range, which is
    // evaluated once, so the marker is drawn once.
    for (const cv::Point2f& corner : scenes::PlaceMarker(frame, 1, cut).field)
        squares.emplace_back(cvRound(corner.x), cvRound(corner.y));
    // Guards the set-up: if the marker were moved or made smaller so that its field fitted the
    // frame, the test would no longer cover a square that reaches outside.
    ASSERT_LT(squares[0].x, 0);
    MarkerPose whole;
    whole.centre = {300, 200};
    whole.width = 150;
    whole.angle = 20;
    scenes::PlaceMarker(frame, 2, whole);
    const FrameOutcome found = ComposeFrame(frame);
    // The hand-made square comes first, then whatever the finder saw, then the three extra
    // squares. Both compositions get this same list, so the square indices in their matches can be
    // compared directly.
    squares.insert(squares.end(), found.squares.begin(), found.squares.end());
    const SquareList extra = {{-30, -20}, {-25, 120}, {110, 115}, {105, -25},  // beyond the top-left corner
                              {300, 200}, {305, 340}, {450, 335}, {440, 195},  // beyond the bottom-right corner
                              {-500, -500}, {-500, -300}, {-300, -300}, {-300, -500}};  // wholly outside
    squares.insert(squares.end(), extra.begin(), extra.end());
    std::vector<SquareMatch> ours, reference;
    const cv::Mat ourResult = ComposeResult(frame, squares, &ours);
    const cv::Mat referenceResult = reference::ComposeResult(frame, squares, &reference);
    ExpectSameMatches(ours, reference, "edge");
    ExpectSamePicture(ourResult, referenceResult, "edge");
    EXPECT_GE(reference.size(), 1u) << "a cut marker should still be recognised";
}

// Paints directly, without matching, so that every slot and rotation is tried on each shape
// whether or not a marker would be recognised there.
TEST_F(Equivalence, PaintingAgreesWherePaintIsClippedOrTiny)
{
    const cv::Mat frame = scenes::MakeBackground({320, 240}, 3);
    struct Case {
        std::string name;
        Square square;
    };
    // The frame is 320x240. "Covering the frame" has all four corners outside while its area fills
    // the picture, and "traced clockwise" has the corners of "inside" in the opposite order.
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
        for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
            for (int r = 0; r < 4; ++r) {
                // Painting changes the picture in place, so each side needs its own deep copy. A
                // plain cv::Mat copy would share the pixels, and the second painting would land on
                // top of the first.
                cv::Mat ours = frame.clone(), theirs = frame.clone();
                PasteReplacement(slot, ours, c.square, r);
                reference::PasteReplacement(slot, theirs, c.square, r);
                EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0) << c.name << " slot " << slot << " r " << r;
            }
        }
    }
}

TEST(GreyWarps, AgreeWithOpenCVsWarpAndGreyConversion)
{
    // Squares inside, across every edge, beyond the picture, seen steeply, and
    // pictures too small for a whole neighbourhood; soft pictures, and hard
    // ones whose kernels overshoot past 0 and 255 in every channel.
    struct Case {
        std::string name;
        cv::Size picture;
        Square square;
        // The square maps to corners 0 to side, so the patch is side + 1 pixels each way: 200
        // gives 201x201, and 0 gives a single pixel.
        int side;
    };
    const std::vector<Case> cases = {
        {"inside", {320, 240}, {{{40, 30}, {60, 200}, {260, 210}, {250, 20}}}, 200},
        {"turned and steep", {320, 240}, {{{300, 10}, {20, 40}, {90, 200}, {250, 120}}}, 200},
        {"across the left and top", {320, 240}, {{{-60, -40}, {-50, 120}, {110, 115}, {105, -45}}}, 200},
        {"across the right and bottom", {320, 240}, {{{200, 150}, {205, 300}, {360, 290}, {340, 145}}}, 200},
        {"the last pixels", {320, 240}, {{{250, 180}, {250, 240}, {320, 240}, {320, 180}}}, 200},
        {"wholly outside", {320, 240}, {{{-500, -500}, {-500, -300}, {-300, -300}, {-300, -500}}}, 50},
        {"odd side", {320, 240}, {{{50, 50}, {50, 120}, {121, 121}, {120, 51}}}, 37},
        {"tiny picture", {5, 3}, {{{0, 0}, {0, 3}, {5, 3}, {5, 0}}}, 11},
        {"one-pixel patch", {320, 240}, {{{10, 10}, {10, 30}, {30, 30}, {30, 10}}}, 0},
    };
    cv::RNG rng(23);
    for (const bool hard : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = c.name + (hard ? ", hard" : ", soft");
            cv::Mat colour(c.picture, CV_8UC3);
            if (hard) {
                // The upper bound is exclusive, so each channel becomes 0 or 1, and the scaling
                // turns that into 0 or 255. Such jumps between neighbours are what makes a cubic
                // kernel, which has negative weights, overshoot.
                rng.fill(colour, cv::RNG::UNIFORM, 0, 2);
                colour *= 255;
            } else {
                rng.fill(colour, cv::RNG::UNIFORM, 0, 256);
                cv::GaussianBlur(colour, colour, {0, 0}, 1.5);
            }
            const cv::Mat matrix =
                PerspectiveFloat(RotatedCorners(c.square, 0), RectangleCorners(c.side, c.side));
            // Both targets start at 77 because BORDER_TRANSPARENT leaves pixels that map outside
            // the source untouched. The grey of (77, 77, 77) is 77 again, so an untouched pixel
            // compares equal after the conversion, and one written by only one side shows up.
            cv::Mat ours(c.side + 1, c.side + 1, CV_8UC1, cv::Scalar(77)), warped(ours.size(), CV_8UC3, cv::Scalar::all(77)),
                theirs;
            WarpCubicToGrey(colour, matrix, ours);
            cv::warpPerspective(colour, warped, matrix, warped.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
            cv::cvtColor(warped, theirs, cv::COLOR_RGB2GRAY);
            EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0) << name;

            // The plain paths give what the vector ones give, for taps anywhere.
            const int n = 4000;
            std::vector<int> x(n), y(n), step(n);
            // Positions run from 3 before the picture to 2 past its last row or column, so the
            // four-pixel-wide cubic neighbourhoods fall inside and across each edge. The step
            // picks one of 32 * 32 = 1024 sub-pixel positions.
            for (int i = 0; i < n; ++i) {
                x[i] = rng.uniform(-3, c.picture.width + 3);
                y[i] = rng.uniform(-3, c.picture.height + 3);
                step[i] = rng.uniform(0, 32 * 32);
            }
            // Equal starting values make an entry that only one path writes count as a difference.
            // The colour buffers hold three bytes for each tap.
            std::vector<uchar> fast(n, 77), plain(n, 77), fastColour(3 * n, 77), plainColour(3 * n, 77);
            CubicGreyAt(colour, x.data(), y.data(), step.data(), n, fast.data());
            CubicGreyAtPlain(colour, x.data(), y.data(), step.data(), n, plain.data());
            EXPECT_EQ(fast, plain) << name;
            CubicColourAt(colour, x.data(), y.data(), step.data(), n, fastColour.data());
            CubicColourAtPlain(colour, x.data(), y.data(), step.data(), n, plainColour.data());
            EXPECT_EQ(fastColour, plainColour) << name;
        }
    }
}

TEST(GreyWarps, GreyOfEveryColourIsOpenCVs)
{
    // A warp onto itself reads every pixel as it is, so it shows the grey
    // conversion alone, here for all 2^24 colours.
    cv::Mat colour(4096, 4096, CV_8UC3);
    // The three bytes of i become the three channels, so each colour occurs exactly once. For
    // example i = 66051 = 0x010203 lands in row 16, column 515 as (3, 2, 1).
    for (int i = 0; i < 4096 * 4096; ++i)
        colour.at<cv::Vec3b>(i / 4096, i % 4096) = cv::Vec3b(uchar(i), uchar(i >> 8), uchar(i >> 16));
    cv::Mat ours(colour.size(), CV_8UC1, cv::Scalar(0)), theirs;
    WarpCubicToGrey(colour, cv::Mat::eye(3, 3, CV_64F), ours);
    cv::cvtColor(colour, theirs, cv::COLOR_RGB2GRAY);
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
}

TEST(PatchDistance, AgreesWithCvNormOnViewsOfAnyWidth)
{
    // Widths around the 8-, 16- and 64-pixel blocks, and views into wider pictures.
    cv::RNG rng(29);
    for (int width : {1, 15, 16, 17, 24, 31, 50, 64, 88, 200}) {
        // The parents are wider than the views by different amounts, and the views start at
        // columns 5 and 2. The rows are therefore not contiguous and the two strides differ, so
        // code that runs on from one row into the next, or uses one stride for both, fails.
        cv::Mat a(40, width + 7, CV_8UC1), b(40, width + 3, CV_8UC1);
        rng.fill(a, cv::RNG::UNIFORM, 0, 256);
        rng.fill(b, cv::RNG::UNIFORM, 0, 256);
        const cv::Mat va = a(cv::Rect(5, 0, width, 40)), vb = b(cv::Rect(2, 0, width, 40));
        const double l2 = cv::norm(va, vb, cv::NORM_L2);
        // cv::norm returns a square root, so squaring it may miss the whole number by a rounding
        // error, which llround removes. The largest sum here, 200 * 40 * 255 * 255 = 520200000, is
        // far within what a double holds exactly.
        EXPECT_EQ(SquaredDistance(va, vb), int64_t(std::llround(l2 * l2))) << "width " << width;
        EXPECT_DOUBLE_EQ(RelativeDistance(va, vb, SquaredNorm(vb)), cv::norm(va, vb, cv::NORM_RELATIVE | cv::NORM_L2))
            << "width " << width;
    }
}

TEST(PatchDistance, SquaresReachingIsWhereTheDistanceMeetsTheLimit)
{
    // Every rotation drops a slot by this sum, so it must be exactly the first
    // sum the distance puts at the limit: no sooner, no later.
    constexpr int64_t most = int64_t(200) * 200 * 255 * 255;
    cv::RNG rng(31);
    // Ordinary limits plus the extremes: a zero norm, limits no sum up to the maximum can reach,
    // and limits of 0 and below, which a sum of 0 already meets. For 0.28 and most / 2 the answer
    // is about 0.28 * 0.28 * 1300500000, roughly 102 million.
    std::vector<std::pair<double, int64_t>> cases = {
        {0.28, most / 2}, {0.28, 0}, {0.28, 1}, {0.45, most}, {1e-9, most}, {1.0, 7}, {3.0, most / 100},
        {0.28, most / 1000}, {1e30, 5}, {HUGE_VAL, 5}, {0.0, 5}, {-1.0, 5}};
    for (int i = 0; i < 2000; ++i)
        cases.push_back({rng.uniform(0.0, 1.5), int64_t(rng.uniform(0.0, double(most)))});
    for (const auto& [limit, norm] : cases) {
        const int64_t s = SquaresReaching(limit, norm, most);
        // A result of most + 1 means that even the largest possible sum stays below the limit, so
        // no patch would be dropped.
        if (s > most) {
            EXPECT_EQ(s, most + 1);
            EXPECT_LT(RelativeFromSquares(most, norm), limit) << limit << " " << norm;
            continue;
        }
        EXPECT_GE(RelativeFromSquares(s, norm), limit) << limit << " " << norm;
        // The distance grows with the sum, so checking s and s - 1 is enough to pin the boundary.
        // At s = 0 there is no smaller sum to check.
        if (s > 0) {
            EXPECT_LT(RelativeFromSquares(s - 1, norm), limit) << limit << " " << norm;
        }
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
        // Sides run from 1 to 29, so areas lie on both sides of 400. Every fifth speck is black
        // and bites into what was drawn before, which leaves holes and ragged outlines as well as
        // plain rectangles.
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
    // The list has four points for each square, so this asks for at least five squares.
    EXPECT_GE(ours.size(), 4u * 5) << "the picture must hold squares";
}

namespace {

using PatternSet = std::array<cv::Mat, kShippedSlotCount>;

cv::Mat BlankField() { return cv::Mat(kPatternSize, kPatternSize, CV_8UC1, cv::Scalar(255)); }

// Patterns a user might draw that put fine detail where a shortcut could miss
// it: on the every-4th-pixel lattice and off it, dots, stripes, rings, strokes.
PatternSet LinesAt(int phase)
{
    PatternSet set;
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        cv::Mat p = scenes::MakePattern(slot);
        // Phase 0 puts the lines on multiples of 4, such as the frame at 4 and 192 and the first
        // vertical at x = 8. Phase 1 moves them all by one pixel, so a sample at every fourth
        // column misses the verticals.
        const int a = 4 + phase, b = 196 - 4 + phase;
        cv::rectangle(p, {a, a}, {b, b}, cv::Scalar(0), 1);  // a ruled frame around the glyph
        // The number and shade of the lines depend on the slot, which helps keep the patterns
        // apart: with phase 0, slot 1 gets verticals at 8, 24, 40 and 56 in grey 40, and slot 3
        // gets eleven in grey 120.
        for (int x = 8 + phase; x < 60 * slot; x += 16)
            cv::line(p, {x, 0}, {x, 199}, cv::Scalar(slot * 40), 1);
        set[slot - 1] = p;
    }
    return set;
}

PatternSet Dots()
{
    PatternSet set;
    cv::RNG rng(5);
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        cv::Mat p = BlankField();
        // Dot rows are 8, 16 or 24 pixels apart for slots 1, 2 and 3; without that, only the
        // random dots below would tell the slots apart.
        for (int y = 4; y < kPatternSize; y += 8 * slot)
            for (int x = 4; x < kPatternSize; x += 8)
                p.at<uchar>(y, x) = 0;  // on the lattice
        for (int i = 0; i < 300; ++i)
            p.at<uchar>(rng.uniform(0, kPatternSize), rng.uniform(0, kPatternSize)) = uchar(rng.uniform(0, 80));
        set[slot - 1] = p;
    }
    return set;
}

PatternSet StripesAndCheckers()
{
    // Three separate calls, so each slot owns its pixels. Copies of one cv::Mat would share them,
    // and the loop would overwrite one slot with the next.
    PatternSet set{BlankField(), BlankField(), BlankField()};
    for (int y = 0; y < kPatternSize; ++y)
        for (int x = 0; x < kPatternSize; ++x) {
            // At columns 0, 4, 8 and so on, x / 2 is even, so a sample of every fourth pixel sees
            // only white although half the field is black.
            set[0].at<uchar>(y, x) = (x / 2) % 2 ? 0 : 255;                    // 2-pixel stripes
            set[1].at<uchar>(y, x) = (x / 4 + y / 4) % 2 ? 0 : 255;            // 4-pixel checkers
            // Where x and y are both multiples of 4 their sum is even, so the lattice reads a flat
            // 220 in the upper half and never meets the 40s.
            set[2].at<uchar>(y, x) = y < 100 ? ((x + y) % 2 ? 40 : 220) : 255;  // 1-pixel checkers, half the field
        }
    return set;
}

PatternSet ThinCircles()
{
    PatternSet set;
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        cv::Mat p = BlankField();
        // Radii grow in steps of 16, 20 and 24 for the three slots. The centre is off the middle
        // of the field, since rings around the middle would look the same at every quarter turn
        // and leave the rotation undecided. Rings that reach past the field are clipped.
        for (int r = 20; r < 100; r += 12 + 4 * slot)
            cv::circle(p, {100 + 10 * slot, 100 - 5 * slot}, r, cv::Scalar(0), 1);
        set[slot - 1] = p;
    }
    return set;
}

PatternSet Drawings()
{
    PatternSet set;
    const char* words[kShippedSlotCount] = {"Hola", "F", "3b"};
    cv::RNG rng(9);
    for (int slot = 1; slot <= kShippedSlotCount; ++slot) {
        cv::Mat p = BlankField();
        for (int i = 0; i < 4; ++i)
            cv::line(p, {rng.uniform(10, 190), rng.uniform(10, 190)}, {rng.uniform(10, 190), rng.uniform(10, 190)},
                     cv::Scalar(rng.uniform(0, 60)), rng.uniform(2, 9), cv::LINE_AA);
        cv::putText(p, words[slot - 1], {20, 150}, cv::FONT_HERSHEY_SIMPLEX, 2.5, cv::Scalar(0), 6, cv::LINE_AA);
        set[slot - 1] = p;
    }
    return set;
}

PatternSet Shipped()
{
    return {scenes::MakePattern(1), scenes::MakePattern(2), scenes::MakePattern(3)};
}

// Frames with each pattern printed several times, at sizes from small to
// large, turned and tilted, blurred and noisy, also as JPEG.
std::vector<Scene> ScenesOf(const PatternSet& patterns, int seed)
{
    std::vector<Scene> frames;
    cv::RNG rng(seed);
    for (int f = 0; f < 3; ++f) {
        cv::Mat frame = scenes::MakeBackground({640, 480}, seed + f);
        for (int i = 0; i < 6; ++i) {
            MarkerPose pose;
            // A grid of three columns and two rows, with up to 20 pixels of random shift: i = 4
            // starts from (320, 360) before the shift.
            pose.centre = {(i % 3 + 0.5f) * 640 / 3 + rng.uniform(-20.f, 20.f), (i / 3 + 0.5f) * 240 + rng.uniform(-20.f, 20.f)};
            pose.width = rng.uniform(60.f, 200.f);
            pose.angle = rng.uniform(0.f, 360.f);
            pose.tiltX = rng.uniform(-45.f, 45.f);
            pose.tiltY = rng.uniform(-45.f, 45.f);
            scenes::PlaceSheetAt(frame, patterns[i % kShippedSlotCount], scenes::BorderCorners(pose));
        }
        scenes::Degrade(frame, rng.uniform(0.4, 1.4), rng.uniform(1.0, 6.0), seed + 10 + f);
        frames.push_back({"frame " + std::to_string(f), frame});
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
        frames.push_back({"frame " + std::to_string(f) + " as JPEG", cv::imdecode(jpeg, cv::IMREAD_COLOR)});
    }
    return frames;
}

}  // namespace

TEST_F(Equivalence, AnyPatternGetsTheSameDecisions)
{
    const std::vector<std::pair<std::string, PatternSet>> kinds = {
        {"1-pixel lines on the sampling lattice", LinesAt(0)},
        {"1-pixel lines off the lattice", LinesAt(1)},
        {"isolated dots", Dots()},
        {"fine stripes and checkerboards", StripesAndCheckers()},
        {"thin circles", ThinCircles()},
        {"strokes and text", Drawings()},
        {"the shipped set", Shipped()},
    };
    int matched = 0, seed = 100;
    for (const auto& [kind, patterns] : kinds) {
        // Only the pattern is replaced and nothing is reloaded, so whatever the matcher derives
        // from a pattern has to follow this assignment. A stale value would show as a difference
        // from the reference.
        for (int slot = 0; slot < kShippedSlotCount; ++slot)
            Markers().slots[slot].pattern = patterns[slot];
        // The range is evaluated once for each kind, so the seed goes 120, 140, 160 and so on.
        // ScenesOf uses seeds up to 12 above the one it gets, so steps of 20 keep the kinds from
        // sharing any.
        for (const Scene& scene : ScenesOf(patterns, seed += 20)) {
            const std::string name = kind + ", " + scene.name;
            const FrameOutcome ours = ComposeFrame(scene.frame);
            // Matches refer to squares by index, so the test stops here if the lists differ.
            ASSERT_EQ(ours.squares, reference::FindSquares(ours.binary)) << name;
            std::vector<SquareMatch> matches;
            const cv::Mat result = reference::ComposeResult(ours.upright, ours.squares, &matches);
            ExpectSameMatches(ours.matches, matches, name);
            ExpectSamePicture(ours.result, result, name);
            matched += static_cast<int>(matches.size());
        }
    }
    EXPECT_GT(matched, 40) << "the scenes must exercise matching and painting";
}

// A run keeps one outcome and composes every frame into it: each frame must
// come out as a fresh outcome would have it, whatever came before (other
// sizes, more squares), and frames of one size must reuse its pictures.
TEST_F(Equivalence, KeptOutcomeGivesFreshResultsAndReusesItsPictures)
{
    for (const bool adaptive : {false, true}) {
        // The setting holds a function, not a flag. The unary plus turns each lambda into a plain
        // function pointer, which gives both branches the same type.
        Settings().adaptive = adaptive ? +[] { return true; } : +[] { return false; };
        FrameOutcome kept;
        // Addresses of the kept pictures' pixels after the previous scene. previousSize starts
        // empty, so the first scene is not compared with these null pointers.
        const uchar* previous[4] = {};
        cv::Size previousSize;
        for (const Scene& scene : Scenes()) {
            const std::string name = scene.name + (adaptive ? " (adaptive)" : "");
            ComposeFrame(scene.frame, kept);
            const FrameOutcome fresh = ComposeFrame(scene.frame);
            EXPECT_EQ(kept.squares, fresh.squares) << name;
            ExpectSameMatches(kept.matches, fresh.matches, name);
            ExpectSamePicture(kept.binary, fresh.binary, name);
            ExpectSamePicture(kept.result, fresh.result, name);
            const uchar* now[4] = {kept.upright.data, kept.grey.data, kept.binary.data, kept.result.data};
            // The address check holds only between neighbouring scenes of one size; after a change
            // of size new memory is expected.
            if (scene.frame.size() == previousSize) {
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(now[i], previous[i]) << name << ": picture " << i << " was allocated afresh";
            }
            std::copy(now, now + 4, previous);
            previousSize = scene.frame.size();
        }
    }
    // The fixture restores the markers but not the settings, so they are reset here. The ASSERTs
    // in the comparison helpers leave only the helper, so this line is reached after a mismatch
    // too.
    ResetSettings();
}
