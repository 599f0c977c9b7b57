// The adaptive mode on frames where one fixed threshold loses the marker:
// in a shadow band, in a dim corner, printed small, smeared by motion (also
// small, smeared and dim at once), seen so steeply that its field's corners
// fail the default's angle test. The right slot in the right turn is painted
// there, and nothing else anywhere.
#include "frame_driver.h"
#include "adaptive/adaptive_match.h"
#include "adaptive/border_fields.h"
#include "adaptive/patch_levels.h"
#include "adaptive/second_look.h"
#include "adaptive/smeared_borders.h"
#include "adaptive/local_threshold.h"
#include "adaptive/sides_on_edges.h"
#include "marker_matcher.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "scenes/scene.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>

namespace ostrevim {
namespace {

using scenes::MarkerPose;
using scenes::PlacedMarker;

const cv::Size kFrameSize(640, 480);

struct HardScene {
    const char* name;
    int slot;
    MarkerPose pose;
    std::function<void(cv::Mat&)> light;  // what happens to the frame after the marker is drawn
};

std::ostream& operator<<(std::ostream& os, const HardScene& s) { return os << s.name; }

const HardScene kScenes[] = {
    {"shadow_band", 1, {{320, 240}, 110, 20, 15, 0},
     [](cv::Mat& f) { scenes::ShadowBand(f, {320, 240}, 70, 220, 0.45, 20); }},
    {"dim_corner", 2, {{120, 110}, 110, 200, 0, 25},
     [](cv::Mat& f) { scenes::LightGradient(f, 0.35, 1.0, -30); }},
    {"field_30px", 3, {{400, 300}, 39, 290, 10, 20}, [](cv::Mat&) {}},
    {"motion_blur", 2, {{300, 220}, 90, 110, 20, -10}, [](cv::Mat& f) { scenes::MotionBlur(f, 7, 30); }},
    {"steep_tilt", 3, {{320, 240}, 170, 35, 68, 12}, [](cv::Mat&) {}},
    {"small_smeared_in_dim_light", 3, {{200, 150}, 46, 25, 30, -20},
     [](cv::Mat& f) {
         scenes::LightGradient(f, 0.45, 1.0, 0);
         scenes::MotionBlur(f, 8, 70);
     }},
    // Seen from afar: printed 24 and 20 px wide, the border under 3 px.
    {"printed_24px", 1, {{250, 330}, 24, 160, 20, -15}, [](cv::Mat&) {}},
    {"printed_20px", 2, {{420, 140}, 20, 70, -10, 25}, [](cv::Mat&) {}},
};

class AdaptiveScenes : public ::testing::TestWithParam<HardScene> {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void SetUp() override { Settings().adaptive = [] { return true; }; }
    void TearDown() override { ResetSettings(); }
};

// Corner k of the square in rotation r lies on corner k of the field.
bool OnField(const Square& square, int r, const PlacedMarker& placed)
{
    double side = 0.0;
    for (int k = 0; k < 4; ++k)
        side += cv::norm(placed.field[(k + 1) % 4] - placed.field[k]) / 4.0;
    const double tolerance = std::max(4.0, 0.06 * side);
    for (int k = 0; k < 4; ++k)
        if (cv::norm(cv::Point2f(square[(r + k) % 4]) - placed.field[k]) > tolerance)
            return false;
    return true;
}

TEST_P(AdaptiveScenes, PaintsTheRightSlotInTheRightTurnAndNothingElse)
{
    const HardScene& s = GetParam();
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 5);
    scenes::AddClutter(frame, 6, 6);
    const PlacedMarker placed = scenes::PlaceMarker(frame, s.slot, s.pose);
    s.light(frame);
    scenes::Degrade(frame, 0.6, 2.0, 7);

    const FrameOutcome out = ComposeFrame(frame);
    EXPECT_EQ(cv::countNonZero(out.binary != LocalThreshold(out.grey)), 0) << "the binary view shows the mode's own";
    ASSERT_FALSE(out.matches.empty());
    for (const SquareMatch& m : out.matches) {
        EXPECT_EQ(m.slot, s.slot);
        EXPECT_TRUE(OnField(SquareAt(out.squares, m.square), m.rotation, placed))
            << "square " << m.square << " rotation " << m.rotation << " distance " << m.distance;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AdaptiveScenes, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// A finger over one corner of a marker's field: the field's outline bends
// round the fingertip, and a quad fitted to it has a corner 8-9 px off, on
// the finger's edge, that still comes near the pattern. Painted, the paint
// sits where the printed edges meet, or not at all.
struct FingerOverCorner {
    const char* name;
    int slot;
    float width;  // printed, px
    int corner;   // of the field, pairing order
    float reach, thickness;  // the tip past the corner and the finger's width, in field widths
    float angle;  // degrees the finger comes in from, off the corner's diagonal
};

std::ostream& operator<<(std::ostream& os, const FingerOverCorner& s) { return os << s.name; }

const FingerOverCorner kFingers[] = {
    {"thin_finger_from_the_left", 3, 120, 1, 0.04f, 0.15f, 40},
    {"thick_finger_from_the_right", 3, 120, 2, 0.08f, 0.2f, -40},
    {"finger_past_the_corner", 2, 120, 2, 0.12f, 0.15f, -40},
};

// A finger as the camera sees it: a rounded bar of skin, shaded across, in
// from outside the sheet along `in` to its tip.
void DrawFinger(cv::Mat& frame, cv::Point2f tip, cv::Point2f in, float width)
{
    const cv::Point2f base = tip - in * (6.0f * width);
    const std::array<std::pair<float, cv::Scalar>, 3> layers{{
        {1.0f, cv::Scalar(105, 135, 190)},
        {0.65f, cv::Scalar(135, 170, 225)},
        {0.25f, cv::Scalar(165, 195, 240)},
    }};
    const auto fixed = [](cv::Point2f p) { return cv::Point(cvRound(p.x * 16.0f), cvRound(p.y * 16.0f)); };
    for (const auto& [share, colour] : layers)
        cv::line(frame, fixed(base), fixed(tip - in * ((1.0f - share) * width / 2.0f)), colour,
                 std::max(1, cvRound(width * share)), cv::LINE_AA, 4);
}

class FingerOverMarker : public ::testing::TestWithParam<FingerOverCorner> {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void SetUp() override { Settings().adaptive = [] { return true; }; }
    void TearDown() override { ResetSettings(); }
};

TEST_P(FingerOverMarker, IsNotPaintedWithACornerOnTheFinger)
{
    const FingerOverCorner& s = GetParam();
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 13);
    const PlacedMarker placed =
        scenes::PlaceMarker(frame, s.slot, {{320, 240}, s.width, 10.0f + 25.0f * s.corner, 10, -5});
    cv::Point2f centre(0, 0);
    float side = 0.0f;
    for (int k = 0; k < 4; ++k) {
        centre += placed.field[k] * 0.25f;
        side += static_cast<float>(cv::norm(placed.field[(k + 1) % 4] - placed.field[k])) / 4.0f;
    }
    cv::Point2f in = centre - placed.field[s.corner];
    in *= 1.0f / static_cast<float>(cv::norm(in));
    const float turn = s.angle * static_cast<float>(CV_PI / 180.0);
    in = cv::Point2f(in.x * std::cos(turn) - in.y * std::sin(turn), in.x * std::sin(turn) + in.y * std::cos(turn));
    DrawFinger(frame, placed.field[s.corner] + in * (s.reach * side), in, s.thickness * side);
    scenes::Degrade(frame, 0.6, 2.0, 17);

    const FrameOutcome out = ComposeFrame(frame);
    EXPECT_GT(out.squares.size() / 4, 0u);
    for (const SquareMatch& m : out.matches) {
        const Square q = SquareAt(out.squares, m.square);
        EXPECT_EQ(m.slot, s.slot);
        EXPECT_TRUE(OnField(q, m.rotation, placed))
            << "rotation " << m.rotation << " at " << m.distance << ", corners " << q[0] << q[1] << q[2] << q[3];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FingerOverMarker, ::testing::ValuesIn(kFingers),
                         [](const auto& info) { return std::string(info.param.name); });

// A square traced a few pixels off at one corner is moved onto the printed
// corners; one that is not a field's outline at all is refused.
TEST(CornersOnEdges, MovesACornerDrawnOffOntoThePrintedOneAndRefusesWhatIsNoField)
{
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 21);
    const PlacedMarker placed = scenes::PlaceMarker(frame, 2, {{320, 240}, 140, 25, 20, -15});
    scenes::Degrade(frame, 0.7, 2.0, 23);
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    Square traced;
    for (int k = 0; k < 4; ++k)
        traced[k] = cv::Point(cvRound(placed.field[k].x), cvRound(placed.field[k].y));
    for (const cv::Point off : {cv::Point(0, 0), cv::Point(5, 0), cv::Point(-3, 4), cv::Point(0, -6)}) {
        for (int k = 0; k < 4; ++k) {
            Square drawn = traced;
            drawn[k] += off;
            const auto moved = CornersOnEdges(grey, drawn);
            ASSERT_TRUE(moved.has_value()) << "corner " << k << " off by " << off;
            for (int j = 0; j < 4; ++j)
                EXPECT_LE(cv::norm(cv::Point2f((*moved)[j]) - placed.field[j]), 1.5)
                    << "corner " << j << " with corner " << k << " off by " << off;
        }
    }
    // The border's outer outline has the dark border inside its edge, not a
    // light margin; a quad across the field's middle has no edge on its sides.
    const scenes::Quad border = scenes::BorderCorners({{320, 240}, 140, 25, 20, -15});
    const cv::Point2f centre = (placed.field[0] + placed.field[2]) * 0.5f;
    Square outer, middle;
    for (int k = 0; k < 4; ++k) {
        outer[k] = cv::Point(cvRound(border[k].x), cvRound(border[k].y));
        middle[k] = cv::Point(cvRound(centre.x + 0.4f * (placed.field[k].x - centre.x)),
                              cvRound(centre.y + 0.4f * (placed.field[k].y - centre.y)));
    }
    EXPECT_FALSE(CornersOnEdges(grey, outer).has_value());
    EXPECT_FALSE(CornersOnEdges(grey, middle).has_value());
}

// Of the matches, one on a square inside a larger matched square (a glyph's
// or a margin's outline) is dropped; the outer one and a twin of it stay.
TEST(DropMatchesInsideMatches, DropsOnlyWhatLiesInsideALargerMatch)
{
    const SquareList squares{{100, 100}, {100, 200}, {200, 200}, {200, 100},   // a field
                             {101, 101}, {101, 199}, {199, 199}, {199, 101},   // its twin, a pixel in
                             {120, 120}, {120, 180}, {180, 180}, {180, 120},   // its margin
                             {300, 300}, {300, 320}, {320, 320}, {320, 300}};  // another marker
    std::vector<std::vector<SquareMatch>> found{
        {{0, 0, 1, 0.1}}, {{1, 0, 1, 0.1}}, {{2, 1, 2, 0.2}}, {{3, 0, 3, 0.1}}};
    DropMatchesInsideMatches(squares, found);
    EXPECT_EQ(found[0].size(), 1u);
    EXPECT_EQ(found[1].size(), 1u);
    EXPECT_TRUE(found[2].empty());
    EXPECT_EQ(found[3].size(), 1u);
}

// A marker printed 24-26 px wide, tilted, among dark strokes that run up to
// its thin paper margin: at the usual window the margin's mean takes in the
// strokes, border and strokes join, and the field is split by its glyph, so
// the first look finds no square on it. The second look finds it, in the
// right turn, and paints nothing else; where the first look found the
// marker, it leaves the first look's squares and matches as they were and
// adds no paint of its own.
struct SmallAmongStrokes {
    const char* name;
    int slot;
    int strokes;  // seed of the strokes; none when negative
    MarkerPose pose;
    double blur;
};

std::ostream& operator<<(std::ostream& os, const SmallAmongStrokes& s) { return os << s.name; }

const SmallAmongStrokes kAmongStrokes[] = {
    {"slot_1_26px", 1, 3, {{320, 240}, 25.6f, 106.6f, -47.1f, 53.2f}, 1.0},
    {"slot_2_24px", 2, 10, {{320, 240}, 24.0f, 235.2f, 44.7f, 12.2f}, 1.15},
    {"slot_3_24px", 3, 35, {{320, 240}, 24.0f, 283.2f, -36.2f, -39.7f}, 1.02},
    {"found_at_first", 1, -1, {{320, 240}, 26.0f, 160.0f, 20.0f, -15.0f}, 0.8},
};

class SecondLook : public ::testing::TestWithParam<SmallAmongStrokes> {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
};

TEST_P(SecondLook, FindsTheSmallMarkerTheFirstLookMissedAndKeepsWhatItFound)
{
    const SmallAmongStrokes& s = GetParam();
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 5);
    if (s.strokes >= 0) {
        cv::RNG rng(s.strokes);
        for (int i = 0; i < 8; ++i) {
            const int x0 = rng.uniform(250, 390), y0 = rng.uniform(170, 310);
            const int x1 = rng.uniform(250, 390), y1 = rng.uniform(170, 310);
            const int grey = rng.uniform(10, 60), thickness = rng.uniform(3, 9);
            cv::line(frame, {x0, y0}, {x1, y1}, cv::Scalar::all(grey), thickness);
        }
    }
    const PlacedMarker placed = scenes::PlaceMarker(frame, s.slot, s.pose);
    scenes::Degrade(frame, s.blur, 2.0, 7);
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);

    // The first look: the adaptive mode's binarisation and finder bounds.
    const cv::Mat binary = LocalThreshold(grey);
    SquareList squares = FindSquares(binary, 0.9, 0.03, 120.0);
    const size_t outlined = squares.size() / 4;
    AddFieldsInsideBorders(squares);
    std::vector<std::vector<SquareMatch>> found = AdaptiveMatchSquares(grey, squares, outlined);
    const SquareList firstSquares = squares;
    const auto firstFound = found;
    const bool firstMatched = std::any_of(found.begin(), found.end(), [](const auto& f) { return !f.empty(); });
    ASSERT_EQ(firstMatched, s.strokes < 0) << "the fixture no longer shows what it is for";

    SecondLookWork work;
    LookAgainForMissedMarkers(grey, squares, found, work);
    ASSERT_EQ(found.size(), squares.size() / 4);
    ASSERT_TRUE(std::equal(firstSquares.begin(), firstSquares.end(), squares.begin()));
    int right = 0;
    for (size_t n = 0; n < found.size(); ++n) {
        if (n < firstFound.size()) {
            ASSERT_EQ(found[n].size(), firstFound[n].size()) << "first look's square " << n;
            continue;
        }
        for (const SquareMatch& m : found[n]) {
            EXPECT_EQ(m.square, static_cast<int>(n));
            EXPECT_EQ(m.slot, s.slot);
            EXPECT_TRUE(OnField(SquareAt(squares, n), m.rotation, placed)) << "rotation " << m.rotation;
            ++right;
        }
    }
    EXPECT_EQ(right > 0, !firstMatched);
}

INSTANTIATE_TEST_SUITE_P(Table, SecondLook, ::testing::ValuesIn(kAmongStrokes),
                         [](const auto& info) { return std::string(info.param.name); });

// A marker smeared by motion over a dark backdrop: its thin paper margin goes
// grey, the border's traced outer edge lies a few pixels out, and so does the
// field worked out from it, while the field's own outline is broken where the
// smeared glyph meets the border.
struct SmearedMarker {
    const char* name;
    int slot;
    scenes::MarkerPose pose;
    double motion, motionAngle;
    int backdrop;
};

std::ostream& operator<<(std::ostream& os, const SmearedMarker& s) { return os << s.name; }

const SmearedMarker kSmeared[] = {
    {"slot_3_58px", 3, {{160, 120}, 58.5f, 238.7f, 47.4f, 35.0f}, 7.62, 102.6, 62},
    {"slot_2_65px", 2, {{160, 120}, 65.0f, 324.1f, -47.8f, 47.7f}, 7.96, 106.5, 54},
    {"slot_1_72px", 1, {{160, 120}, 72.0f, 186.4f, 45.5f, -47.1f}, 7.49, 140.4, 43},
};

class SmearedBorders : public ::testing::TestWithParam<SmearedMarker> {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void TearDown() override { ResetSettings(); }
};

TEST_P(SmearedBorders, FindTheFieldTheFirstLookMissedOnceInTheRightTurn)
{
    const SmearedMarker& s = GetParam();
    cv::Mat frame(240, 320, CV_8UC3, cv::Scalar::all(s.backdrop));
    const PlacedMarker placed = scenes::PlaceMarker(frame, s.slot, s.pose);
    scenes::MotionBlur(frame, s.motion, s.motionAngle);
    scenes::Degrade(frame, 0.3, 2.0, 7);
    const cv::Mat grey = ToGrey(frame);  // as the frame driver has it

    SquareList squares = FindSquares(LocalThreshold(grey), 0.9, 0.03, 120.0);
    const size_t outlined = squares.size() / 4;
    AddFieldsInsideBorders(squares);
    std::vector<std::vector<SquareMatch>> found = AdaptiveMatchSquares(grey, squares, outlined);
    ASSERT_TRUE(std::all_of(found.begin(), found.end(), [](const auto& f) { return f.empty(); }))
        << "the fixture no longer shows what it is for";
    const SquareList firstSquares = squares;

    LookWithinSmearedBorders(grey, squares, found, outlined);
    ASSERT_EQ(found.size(), squares.size() / 4);
    ASSERT_TRUE(std::equal(firstSquares.begin(), firstSquares.end(), squares.begin()));
    std::vector<SquareMatch> matches;
    for (const auto& f : found)
        matches.insert(matches.end(), f.begin(), f.end());
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].slot, s.slot);
    EXPECT_TRUE(OnField(SquareAt(squares, matches[0].square), matches[0].rotation, placed));

    // The whole adaptive mode paints it once.
    Settings().adaptive = [] { return true; };
    EXPECT_EQ(ComposeFrame(frame).matches.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, SmearedBorders, ::testing::ValuesIn(kSmeared),
                         [](const auto& info) { return std::string(info.param.name); });

// Small dark-framed light things that are not markers: their quads reach
// the small-marker stages, which must not take them for one.
struct NotAMarker {
    const char* name;
    std::function<void(cv::Mat&)> draw;
};

std::ostream& operator<<(std::ostream& os, const NotAMarker& s) { return os << s.name; }

// A grey pattern printed as a marker sheet at (x, y), `width` px wide with its border.
void PrintSheet(cv::Mat& frame, const cv::Mat& pattern, float x, float y, float width)
{
    scenes::MarkerPose pose{{x, y}, width, 20, 5, 10};
    scenes::PlaceSheetAt(frame, pattern, scenes::BorderCorners(pose));
}

const NotAMarker kNotMarkers[] = {
    {"noise_square",
     [](cv::Mat& f) {
         for (int i = 0; i < 6; ++i) {
             cv::Mat noise(200, 200, CV_8UC1);
             cv::RNG(40 + i).fill(noise, cv::RNG::UNIFORM, 0, 256);
             cv::resize(noise, noise, cv::Size(8, 8), 0, 0, cv::INTER_AREA);
             cv::resize(noise, noise, cv::Size(200, 200), 0, 0, cv::INTER_NEAREST);
             cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
             PrintSheet(f, noise, 80.f + 90.f * i, 120.f, 18.f + 3.f * i);
         }
     }},
    {"checkerboard_corner",
     [](cv::Mat& f) {
         for (int y = 260; y < 420; y += 16)
             for (int x = 60; x < 300; x += 16)
                 if (((x - 60) / 16 + (y - 260) / 16) % 2 == 0)
                     cv::rectangle(f, cv::Rect(x, y, 16, 16), cv::Scalar::all(20), cv::FILLED);
         cv::Mat board(200, 200, CV_8UC1, cv::Scalar(255));
         board(cv::Rect(0, 0, 100, 100)).setTo(0);
         board(cv::Rect(100, 100, 100, 100)).setTo(0);
         PrintSheet(f, board, 420.f, 330.f, 22.f);
     }},
    {"printed_letter",
     [](cv::Mat& f) {
         for (int i = 0; i < 6; ++i) {
             cv::Mat letter(200, 200, CV_8UC1, cv::Scalar(255));
             cv::putText(letter, std::string(1, "ETLFHP"[i]), cv::Point(40, 165), cv::FONT_HERSHEY_SIMPLEX, 5.0,
                         cv::Scalar(0), 30);
             PrintSheet(f, letter, 80.f + 90.f * i, 400.f, 18.f + 3.f * i);
         }
     }},
};

class SmallNonMarkers : public ::testing::TestWithParam<NotAMarker> {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void SetUp() override { Settings().adaptive = [] { return true; }; }
    void TearDown() override { ResetSettings(); }
};

TEST_P(SmallNonMarkers, AreNotPainted)
{
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 9);
    GetParam().draw(frame);
    scenes::Degrade(frame, 0.5, 2.0, 11);
    const FrameOutcome out = ComposeFrame(frame);
    EXPECT_GT(out.squares.size() / 4, 0u) << "the finder should see the quads";
    for (const SquareMatch& m : out.matches)
        ADD_FAILURE() << "painted slot " << m.slot << " on square " << SquareAt(out.squares, m.square)[0]
                      << " at distance " << m.distance;
}

INSTANTIATE_TEST_SUITE_P(Table, SmallNonMarkers, ::testing::ValuesIn(kNotMarkers),
                         [](const auto& info) { return std::string(info.param.name); });

// The threshold is worked out in row bands in parallel: no seam, no edge
// treated differently from one pass over the whole picture, smoothed or not,
// at either look's window, and the grey picture, which the matching reads
// next, untouched.
TEST(LocalThreshold, BandsGiveTheWholePicturesResult)
{
    for (const cv::Size size : {cv::Size(37, 23), cv::Size(640, 480), cv::Size(641, 719), cv::Size(1280, 720),
                                cv::Size(1919, 1081)}) {
        cv::Mat grey(size, CV_8UC1);
        cv::randu(grey, 0, 256);
        cv::Mat source = grey.clone(), whole;
        if (size.height >= 720)
            cv::GaussianBlur(grey, source, cv::Size(3, 3), 0.0);
        cv::adaptiveThreshold(source, whole, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                              LocalWindow(size), 6.0);
        const cv::Mat before = grey.clone();
        EXPECT_EQ(cv::countNonZero(LocalThreshold(grey) != whole), 0) << size;
        EXPECT_EQ(cv::countNonZero(grey != before), 0) << size << ": the grey picture is left as it was";
        // One source, smoothed once, serves both looks' windows, in the order the frame takes them.
        LocalThresholdWork work;
        const cv::Mat& shared = ThresholdSource(grey, work.smoothed);
        for (const int window : {LocalWindow(size), kSecondLookWindow}) {
            cv::adaptiveThreshold(source, whole, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, window, 6.0);
            cv::Mat binary;
            LocalThresholdWork bands;
            LocalThresholdOfSource(shared, window, binary, bands);
            EXPECT_EQ(cv::countNonZero(binary != whole), 0) << size << ", window " << window;
        }
        EXPECT_EQ(cv::countNonZero(grey != before), 0) << size;
    }
}

// The light is evened out by a closing of its own: the same pixels as
// OpenCV's closing and division, at the patch sizes the stages use and at odd
// ones, on noise and on ink blocks with shadow edges.
TEST(EvenOutLight, GivesOpenCVsClosingAndDivision)
{
    for (const cv::Size size : {cv::Size(40, 40), cv::Size(1, 1), cv::Size(2, 3), cv::Size(7, 40), cv::Size(41, 17),
                                cv::Size(13, 13), cv::Size(200, 200)}) {
        for (int kind = 0; kind < 2; ++kind) {
            cv::Mat patch(size, CV_8UC1);
            cv::randu(patch, 0, 256);
            if (kind == 1) {  // paper, a shadow edge and ink blocks
                patch.setTo(220);
                patch(cv::Rect(0, 0, size.width / 2 + 1, size.height)) -= 90;
                cv::RNG rng(size.area());
                for (int i = 0; i < 6; ++i)
                    cv::rectangle(patch, cv::Rect(rng.uniform(0, size.width), rng.uniform(0, size.height),
                                                  rng.uniform(1, 12), rng.uniform(1, 12)),
                                  cv::Scalar(rng.uniform(0, 60)), cv::FILLED);
            }
            const int side = (std::min(size.width, size.height) / 2) | 1;
            cv::Mat light, expected;
            cv::morphologyEx(patch, light, cv::MORPH_CLOSE,
                             cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)), cv::Point(-1, -1), 1,
                             cv::BORDER_REPLICATE);
            cv::divide(patch, light, expected, 255.0);
            cv::Mat evened = patch.clone();
            EvenOutLight(evened);
            EXPECT_EQ(cv::countNonZero(evened != expected), 0) << size << ", kind " << kind;
        }
    }
}

}  // namespace
}  // namespace ostrevim
