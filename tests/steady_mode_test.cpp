// The steady mode: sub-pixel corners on the printed field's edges, one paint
// per marker, corners filtered over time without falling behind, markers held
// by the flow through a short dropout and let go once they leave or stay away
// too long; and with the mode off, nothing of it.
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "result_composition.h"
#include "run_settings.h"
#include "square_rotation.h"
#include "steady/corner_filter.h"
#include "steady/in_front.h"
#include "steady/one_paint_per_marker.h"
#include "steady/paint_at_corners.h"
#include "steady/refine_corners.h"
#include "steady/steady_tracker.h"
#include "scenes/scene.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace ostrevim {
namespace {

using scenes::MarkerPose;
using scenes::PlacedMarker;
using scenes::Quad;

const cv::Size kFrameSize(640, 480);

bool On() { return true; }

class SteadyMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void SetUp() override { Settings().steady = On; }
    void TearDown() override { ResetSettings(); }
};

double MostCornerError(const QuadCorners& corners, const Quad& truth)
{
    double most = 0.0;
    for (size_t k = 0; k < 4; ++k)
        most = std::max(most, static_cast<double>(cv::norm(corners[k] - truth[k])));
    return most;
}

// A frame with slot's printed marker at pose (its edges drawn to a few
// hundredths of a pixel), softened and noisy like a webcam's.
cv::Mat MarkerFrame(int slot, const MarkerPose& pose, PlacedMarker* placed, double blur = 1.2, double noise = 4.0,
                    std::uint64_t seed = 3)
{
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 11);
    *placed = scenes::PlacePatternAt(frame, slot, scenes::MakePattern(slot), scenes::BorderCorners(pose), {},
                                     scenes::EdgeDrawing::Exact);
    scenes::Degrade(frame, blur, noise, seed);
    return frame;
}

// The paint of the frame's one marker, or a failure.
Paint OnlyPaint(const FrameOutcome& out)
{
    EXPECT_EQ(out.paints.size(), 1u);
    return out.paints.empty() ? Paint{0, {}, false, -1} : out.paints.front();
}

struct RefineCase {
    const char* name;
    MarkerPose pose;
    bool adaptive;
    double tolerance;  // px; on a small field the blurred glyph, a few pixels in, pulls the edge out a little
};

TEST_F(SteadyMode, RefinedCornersLieOnTheTrueCornersWhereTheSquaresDoNot)
{
    const RefineCase cases[] = {
        {"upright", {{320, 240}, 120, 0, 0, 0}, false, 0.2},
        {"turned", {{300, 250}, 110, 17, 0, 0}, false, 0.2},
        {"tilted", {{330, 230}, 130, 65, 30, -20}, false, 0.2},
        {"small", {{320, 240}, 62, 40, 10, 10}, true, 0.4},
    };
    for (const RefineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettings();
        if (c.adaptive)
            Settings().adaptive = On;
        PlacedMarker placed;
        const cv::Mat frame = MarkerFrame(2, c.pose, &placed);
        const FrameOutcome plain = ComposeFrame(frame);
        ASSERT_FALSE(plain.paints.empty());
        const QuadCorners whole = plain.paints.front().corners;
        const auto refined = RefinedCorners(plain.grey, whole);
        ASSERT_TRUE(refined.has_value());
        EXPECT_LT(MostCornerError(*refined, placed.field), c.tolerance);
        EXPECT_GT(MostCornerError(whole, placed.field), 0.5);  // so the test says something
    }
}

TEST_F(SteadyMode, RefinementIsRefusedWhereThePictureDoesNotBearTheSquareOut)
{
    PlacedMarker placed;
    const cv::Mat frame = MarkerFrame(1, {{320, 240}, 120, 10, 0, 0}, &placed);
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    QuadCorners field;
    std::copy(placed.field.begin(), placed.field.end(), field.begin());
    ASSERT_TRUE(RefinedCorners(grey, field).has_value());

    QuadCorners shifted = field;  // on the border, away from the field's edge
    for (cv::Point2f& p : shifted)
        p += cv::Point2f(9.0f, 0.0f);
    EXPECT_FALSE(RefinedCorners(grey, shifted).has_value());
    const cv::Mat flat(grey.size(), CV_8UC1, cv::Scalar(128));
    EXPECT_FALSE(RefinedCorners(flat, field).has_value());
    QuadCorners outside = field;  // the edges leave the picture
    for (cv::Point2f& p : outside)
        p -= cv::Point2f(300.0f, 0.0f);
    EXPECT_FALSE(RefinedCorners(grey, outside).has_value());
}

// A finger across the marker's left border into its field.
void DrawFinger(cv::Mat& frame, const Quad& field)
{
    const cv::Point2f left = (field[0] + field[1]) * 0.5f, centre = (field[0] + field[2]) * 0.5f;
    const cv::Point2f tip = left + (centre - left) * 0.5f, base = left - (centre - left) * 1.5f;
    cv::line(frame, base, tip, cv::Scalar(70, 90, 120), 14, cv::LINE_AA);
}

TEST_F(SteadyMode, AMatchTheEdgesDoNotBearOutIsPaintedWhereTheFlowTakesTheLastPaint)
{
    PlacedMarker placed;
    const cv::Mat frame = MarkerFrame(2, {{320, 240}, 110, 20, 10, 0}, &placed);
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const FrameOutcome first = ComposeFrame(frame, &tracker);
    ASSERT_EQ(first.matches.size(), 1u);
    const QuadCorners square = PaintsOfMatches(first.squares, first.matches).front().corners;

    // The same match again, a thumb now over half of one side: too few of its
    // points lie on a line.
    cv::Mat fingered = frame.clone();
    const cv::Point2f left = (placed.field[0] + placed.field[1]) * 0.5f;
    cv::line(fingered, left - cv::Point2f(60, 0), left + cv::Point2f(15, 0), cv::Scalar(70, 90, 120), 45, cv::LINE_AA);
    cv::Mat grey;
    cv::cvtColor(fingered, grey, cv::COLOR_BGR2GRAY);
    ASSERT_FALSE(RefinedCorners(grey, square).has_value());
    const std::vector<Paint> paints = SteadyPaints(tracker, grey, first.squares, first.matches);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_FALSE(paints.front().tracked);
    EXPECT_LT(MostCornerError(paints.front().corners, placed.field), 0.3);
    EXPECT_GT(MostCornerError(square, placed.field), 0.5) << "the square's own corners would do as well";
}

TEST_F(SteadyMode, TwoMatchesOnOneMarkerPaintOnce)
{
    // A small marker: the adaptive mode matches both the field's outline and
    // the field worked out from the border's outer edge.
    Settings().adaptive = On;
    PlacedMarker placed;
    const cv::Mat frame = MarkerFrame(2, {{320, 240}, 45, 39, 10, 0}, &placed, 1.0, 3.0);
    Settings().steady = [] { return false; };
    const FrameOutcome plain = ComposeFrame(frame);
    ASSERT_EQ(plain.matches.size(), 2u) << "the scene no longer shows the fault";
    EXPECT_EQ(plain.paints.size(), 2u);

    Settings().steady = On;
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const FrameOutcome steady = ComposeFrame(frame, &tracker);
    ASSERT_EQ(steady.matches.size(), 2u) << "the same squares match";
    const Paint paint = OnlyPaint(steady);
    const auto nearer = std::min_element(steady.matches.begin(), steady.matches.end(),
                                         [](const SquareMatch& a, const SquareMatch& b) { return a.distance < b.distance; });
    EXPECT_EQ(paint.match, nearer - steady.matches.begin());
    EXPECT_LT(MostCornerError(paint.corners, placed.field), 0.6);  // a 35 px field
}

TEST(OnePaintPerMarker, KeepsMarkersApartAndOtherSlots)
{
    const auto quad = [](float x, float y, float side) {
        return QuadCorners{cv::Point2f(x, y), cv::Point2f(x, y + side), cv::Point2f(x + side, y + side),
                           cv::Point2f(x + side, y)};
    };
    const std::vector<SquareMatch> matches{{0, 0, 1, 0.20}, {1, 0, 1, 0.10}, {2, 0, 2, 0.15},
                                           {3, 0, 1, 0.05}, {4, 1, 1, 0.01}};
    std::vector<Paint> paints{
        {1, quad(100, 100, 60), false, 0},
        {1, quad(102, 101, 57), false, 1},  // the same marker, nearer the pattern
        {2, quad(101, 100, 60), false, 2},  // another slot on it: not this rule's to judge
        {1, quad(300, 100, 60), false, 3},  // the same slot elsewhere
        {1, quad(130, 130, 60), false, 4},  // overlapping, but no centre inside the other
    };
    OnePaintPerMarker(paints, matches);
    std::vector<int> kept;
    for (const Paint& p : paints)
        kept.push_back(p.match);
    EXPECT_EQ(kept, (std::vector<int>{1, 2, 3, 4}));
}

// Corners of a quad moving steadily to the right, with noise.
QuadCorners Moved(const QuadCorners& q, cv::Point2f by)
{
    QuadCorners out = q;
    for (cv::Point2f& p : out)
        p += by;
    return out;
}

TEST(CornerFilter, StillCornersSteadierAndSlidingOnesNotBehind)
{
    const QuadCorners start{cv::Point2f(100, 100), cv::Point2f(100, 180), cv::Point2f(180, 180),
                            cv::Point2f(180, 100)};
    cv::RNG rng(4);
    const auto noisy = [&](const QuadCorners& q) {
        QuadCorners out = q;
        for (cv::Point2f& p : out)
            p += cv::Point2f(static_cast<float>(rng.gaussian(0.06)), static_cast<float>(rng.gaussian(0.06)));
        return out;
    };

    // Still: the filtered corners wander at most half as much as the raw ones.
    CornerFilter filter;
    double raw = 0.0, filtered = 0.0;
    const int frames = 300;
    for (int i = 0; i < frames; ++i) {
        const QuadCorners seen = noisy(start);
        const QuadCorners out = FilterCorners(filter, seen, 30.0);
        for (size_t k = 0; k < 4; ++k) {
            raw += std::pow(cv::norm(seen[k] - start[k]), 2);
            filtered += std::pow(cv::norm(out[k] - start[k]), 2);
        }
    }
    EXPECT_LT(std::sqrt(filtered / frames), 0.5 * std::sqrt(raw / frames));

    // Sliding steadily, from slow to quick: once under way, never more than a
    // frame behind.
    for (float perFrame : {0.1f, 0.5f, 1.0f, 4.0f, 12.0f}) {
        SCOPED_TRACE(perFrame);
        CornerFilter sliding;
        for (int i = 0; i < 90; ++i) {
            const QuadCorners truth = Moved(start, cv::Point2f(perFrame * i, 0.0f));
            const QuadCorners out = FilterCorners(sliding, noisy(truth), 30.0);
            if (i < 30)
                continue;
            for (size_t k = 0; k < 4; ++k)
                ASSERT_GT(out[k].x, truth[k].x - perFrame - 0.2f) << "frame " << i;  // noise allowed
        }
    }

    // Reset: the next corners are taken as they come.
    ResetFilter(filter);
    const QuadCorners jump = Moved(start, cv::Point2f(7.5f, -3.25f));
    EXPECT_EQ(FilterCorners(filter, jump, 30.0), jump);
}

struct Shot {
    MarkerPose pose;
    bool finger = false;
    bool marker = true;
};

// Runs the shots through the steady pipeline with one tracker; the outcome
// and the field of each.
std::vector<std::pair<FrameOutcome, Quad>> Film(const std::vector<Shot>& shots, SteadyTracker& tracker)
{
    std::vector<std::pair<FrameOutcome, Quad>> out;
    for (size_t i = 0; i < shots.size(); ++i) {
        cv::Mat frame = scenes::MakeBackground(kFrameSize, 11);
        PlacedMarker placed;
        if (shots[i].marker)
            placed = scenes::PlaceMarker(frame, 3, shots[i].pose);
        if (shots[i].finger)
            DrawFinger(frame, placed.field);
        scenes::Degrade(frame, 1.0, 3.0, 100 + i);
        out.emplace_back(ComposeFrame(frame, &tracker), placed.field);
    }
    return out;
}

TEST_F(SteadyMode, FingerAcrossTheBorderIsBridgedAndAMarkerThatLeavesIsLetGo)
{
    // Still, a finger for five frames, still again, then carried out of the
    // picture to the right at 24 px a frame.
    std::vector<Shot> shots;
    const MarkerPose pose{{380, 240}, 120, 20, 10, 0};
    for (int i = 0; i < 16; ++i)
        shots.push_back({pose, i >= 4 && i < 9});
    for (int i = 1; shots.back().pose.centre.x < kFrameSize.width + 200; ++i) {
        MarkerPose moving = pose;
        moving.centre.x += 24.0f * i;
        shots.push_back({moving});
    }
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const auto film = Film(shots, tracker);

    int lastPainted = -1;
    for (size_t i = 0; i < film.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameOutcome& out = film[i].first;
        if (i < 16) {
            EXPECT_EQ(out.matches.empty(), shots[i].finger) << "the finger hides the marker from the matcher";
            const Paint paint = OnlyPaint(out);
            EXPECT_EQ(paint.slot, 3);
            EXPECT_EQ(paint.tracked, shots[i].finger);
            EXPECT_EQ(paint.match, shots[i].finger ? -1 : 0);
            EXPECT_LT(MostCornerError(paint.corners, film[i].second), 0.75);
        }
        if (!out.paints.empty())
            lastPainted = static_cast<int>(i);
    }
    // Let go before any part of it has gone: no quad leaves the picture.
    int lastWhollyInside = -1;
    for (size_t i = 0; i < film.size(); ++i) {
        const Quad& field = film[i].second;
        if (std::all_of(field.begin(), field.end(), [](cv::Point2f p) {
                return p.x >= 0 && p.y >= 0 && p.x < kFrameSize.width && p.y < kFrameSize.height;
            }))
            lastWhollyInside = static_cast<int>(i);
    }
    EXPECT_GE(lastPainted, 16);
    EXPECT_LE(lastPainted, lastWhollyInside + 1);
    EXPECT_TRUE(tracker.markers.empty());
}

// Something in front of a still marker: a finger, a hand, a shadow or glare,
// drawn over the frame with the true mask of what hides the paper.
using Cover = std::function<void(cv::Mat& frame, const Quad& field, cv::Mat& truth)>;

void Finger(cv::Mat& frame, const Quad& field, cv::Mat& truth, float width, float reach)
{
    // From beyond the left side towards the middle, a skin-coloured bar with a round tip.
    const cv::Point2f left = (field[0] + field[1]) * 0.5f, centre = (field[0] + field[2]) * 0.5f;
    const cv::Point2f tip = left + (centre - left) * reach, base = left - (centre - left) * 1.5f;
    cv::line(frame, base, tip, cv::Scalar(95, 125, 175), cvRound(width), cv::LINE_AA);
    cv::line(truth, base, tip, cv::Scalar(255), cvRound(width), cv::LINE_8);
}

// Frames of marker 3 at pose, the first `clear` ones with nothing in front,
// then `covered` ones with cover over it; the steady outcome and the true
// mask of each frame.
struct CoverFilm {
    std::vector<FrameOutcome> outs;
    std::vector<cv::Mat> truths;
    Quad field;
};
CoverFilm FilmCover(const MarkerPose& pose, int clear, int covered, const Cover& cover, SteadyTracker& tracker)
{
    CoverFilm film;
    for (int i = 0; i < clear + covered; ++i) {
        cv::Mat frame = scenes::MakeBackground(kFrameSize, 11);
        const PlacedMarker placed = scenes::PlaceMarker(frame, 3, pose);
        cv::Mat truth = cv::Mat::zeros(kFrameSize, CV_8UC1);
        if (i >= clear)
            cover(frame, placed.field, truth);
        scenes::Degrade(frame, 1.0, 3.0, 100 + i);
        film.outs.push_back(ComposeFrame(frame, &tracker));
        film.truths.push_back(truth);
        film.field = placed.field;
    }
    return film;
}

cv::Mat FieldMask(const Quad& field, int shrink)
{
    cv::Mat mask = cv::Mat::zeros(kFrameSize, CV_8UC1);
    std::vector<cv::Point> outline;
    for (const cv::Point2f& p : field)
        outline.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::fillConvexPoly(mask, outline, cv::Scalar(255));
    if (shrink > 0)
        cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), shrink);
    return mask;
}

// Where the result shows the frame inside a painted field: the frame's own
// pixels where the paint would have covered them.
cv::Mat ShowingFrame(const FrameOutcome& out)
{
    std::vector<Paint> whole = out.paints;
    for (Paint& paint : whole)
        paint.showFrame.release();
    const cv::Mat painted = PaintAtCorners(out.upright, whole);
    cv::Mat same, changed, differs;
    cv::compare(out.result, out.upright, same, cv::CMP_EQ);
    cv::compare(painted, out.upright, changed, cv::CMP_NE);
    cv::cvtColor(same, same, cv::COLOR_BGR2GRAY);  // 255 only where all three agree
    cv::threshold(same, same, 254, 255, cv::THRESH_BINARY);
    cv::cvtColor(changed, differs, cv::COLOR_BGR2GRAY);
    cv::threshold(differs, differs, 0, 255, cv::THRESH_BINARY);
    cv::Mat showing;
    cv::bitwise_and(same, differs, showing);
    return showing;
}

TEST_F(SteadyMode, AFingerOverAStillMarkerLeavesJustItsRegionShowingTheFrame)
{
    const MarkerPose pose{{320, 240}, 130, 15, 10, 0};
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const CoverFilm film = FilmCover(pose, 5, 10, [](cv::Mat& f, const Quad& q, cv::Mat& t) { Finger(f, q, t, 22, 0.6f); },
                                     tracker);
    for (size_t i = 0; i < 5; ++i) {
        const Paint paint = OnlyPaint(film.outs[i]);
        EXPECT_EQ(paint.hidden, 0.0) << i;
        EXPECT_TRUE(paint.showFrame.empty()) << i;
    }
    const FrameOutcome& last = film.outs.back();
    const Paint paint = OnlyPaint(last);
    const cv::Mat field = FieldMask(film.field, 0);
    cv::Mat finger, shown;
    cv::bitwise_and(film.truths.back(), field, finger);
    cv::bitwise_and(ShowingFrame(last), field, shown);
    // Up to the blended edge: the finger's core all shows the frame, the
    // paint all stands a few pixels from it.
    cv::Mat core, near, coreMissed, stray;
    cv::erode(finger, core, cv::Mat(), cv::Point(-1, -1), 2);
    cv::bitwise_and(core, FieldMask(film.field, 3), core);
    cv::dilate(finger, near, cv::Mat(), cv::Point(-1, -1), 3);
    cv::bitwise_and(core, ~shown, coreMissed);
    cv::bitwise_and(shown, ~near, stray);
    EXPECT_LE(cv::countNonZero(coreMissed), cv::countNonZero(core) / 50) << cv::countNonZero(core);
    EXPECT_LE(cv::countNonZero(stray), 5);
    const double share = cv::countNonZero(finger) / static_cast<double>(cv::countNonZero(field));
    EXPECT_NEAR(paint.hidden, share, 0.04);
}

TEST_F(SteadyMode, AFramesPaintsAreNotChangedByTheFramesAfterIt)
{
    // The batch tool paints a frame while the next one is worked on: each
    // frame's paints, where the frame shows through included, must stay as
    // they were when it was worked on.
    const MarkerPose pose{{320, 240}, 130, 15, 10, 0};
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const CoverFilm film = FilmCover(pose, 3, 8, [](cv::Mat& f, const Quad& q, cv::Mat& t) { Finger(f, q, t, 22, 0.6f); },
                                     tracker);
    int masked = 0;
    for (size_t i = 0; i < film.outs.size(); ++i) {
        const FrameOutcome& out = film.outs[i];
        masked += !OnlyPaint(out).showFrame.empty();
        const cv::Mat again = PaintAtCorners(out.upright, out.paints);
        EXPECT_EQ(cv::norm(again, out.result, cv::NORM_INF), 0.0) << i;
    }
    EXPECT_GE(masked, 6);
}

// Each pixel of a colour frame times its share of the light (CV_32F).
void Light(cv::Mat& frame, const cv::Mat& light)
{
    cv::Mat lit, light3;
    frame.convertTo(lit, CV_32FC3);
    cv::merge(std::vector<cv::Mat>(3, light), light3);
    lit = lit.mul(light3);
    lit.convertTo(frame, CV_8UC3);
}

TEST_F(SteadyMode, AShadowBandOrAGlareSpotOverAMarkerLeavesNoHole)
{
    const MarkerPose pose{{320, 240}, 120, 25, 5, 10};
    const std::vector<std::pair<const char*, Cover>> covers{
        {"shadow band",
         [](cv::Mat& f, const Quad& q, cv::Mat&) {
             // A soft band a third of the field wide, at 60% of the light.
             const cv::Point2f c = (q[0] + q[2]) * 0.5f;
             cv::Mat light(f.size(), CV_32F);
             for (int y = 0; y < f.rows; ++y)
                 for (int x = 0; x < f.cols; ++x) {
                     const float d = std::abs((x - c.x) * 0.8f + (y - c.y) * 0.6f);
                     light.at<float>(y, x) = 0.6f + 0.4f * std::clamp((d - 15.0f) / 8.0f, 0.0f, 1.0f);
                 }
             Light(f, light);
         }},
        {"glare spot",
         [](cv::Mat& f, const Quad& q, cv::Mat&) {
             const cv::Point2f c = (q[0] + q[2]) * 0.5f + cv::Point2f(10, -8);
             cv::Mat glare = cv::Mat::zeros(f.size(), CV_8UC3);
             cv::circle(glare, c, 18, cv::Scalar::all(60), cv::FILLED, cv::LINE_AA);
             cv::GaussianBlur(glare, glare, cv::Size(), 8.0);
             cv::add(f, glare, f);
         }},
    };
    for (const auto& [name, cover] : covers) {
        SCOPED_TRACE(name);
        SteadyTracker tracker = MakeSteadyTracker(30.0);
        const CoverFilm film = FilmCover(pose, 5, 10, cover, tracker);
        for (size_t i = 5; i < film.outs.size(); ++i) {
            const Paint paint = OnlyPaint(film.outs[i]);
            EXPECT_LE(paint.hidden, 0.01) << i;
            EXPECT_LE(cv::countNonZero(ShowingFrame(film.outs[i])), 20) << i;
        }
    }
}

// A marker's look kept over a few still frames in which it is matched;
// film(i, false) gives frame i and the marker's true field.
template <typename Film>
void KeepLookOverStillFrames(const Film& film, int frames, InFrontState& state, InFrontWork& work)
{
    for (int i = 0; i < frames; ++i) {
        const auto [frame, field] = film(i, false);
        cv::Mat grey;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        const QuadCorners corners{field[0], field[1], field[2], field[3]};
        KeepLook(grey, corners, true, FindInFront(frame, grey, corners, {}, state, work), state, work);
    }
}

// A marker held a pixel and a half off its field (up and right), with a soft
// shadow on the paper along the sides it moved away from: the border's trace
// on its look's edge band and the shadow beside it leave no hole.
TEST_F(SteadyMode, AFieldHeldAPixelOffWithAShadowAlongItsEdgeLeavesNoHole)
{
    const MarkerPose pose{{320, 240}, 110, 20, 5, 10};
    const auto film = [&](int i, bool shadow) {
        cv::Mat frame = scenes::MakeBackground(kFrameSize, 11);
        const PlacedMarker placed = scenes::PlaceMarker(frame, 3, pose);
        if (shadow) {
            // Soft, 40 % darker, over the field's left and bottom sides.
            cv::Mat shade = cv::Mat::zeros(frame.size(), CV_32F);
            const cv::Point2f c = (placed.field[0] + placed.field[2]) * 0.5f;
            const cv::Point2f corner = placed.field[1];
            cv::line(shade, corner + (c - corner) * 0.15f, placed.field[0] + (c - placed.field[0]) * 0.15f,
                     cv::Scalar(1.0), 14);
            cv::line(shade, corner + (c - corner) * 0.15f, placed.field[2] + (c - placed.field[2]) * 0.15f,
                     cv::Scalar(1.0), 14);
            cv::GaussianBlur(shade, shade, cv::Size(), 4.0);
            Light(frame, 1.0 - 0.4 * shade);
        }
        scenes::Degrade(frame, 1.3, 3.0, 200 + i);
        return std::make_pair(frame, placed.field);
    };
    InFrontState state;
    InFrontWork work;
    KeepLookOverStillFrames(film, 3, state, work);
    for (int i = 3; i < 8; ++i) {
        const auto [frame, field] = film(i, true);
        cv::Mat grey;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        const cv::Point2f off(1.2f, -0.9f);
        const QuadCorners corners{field[0] + off, field[1] + off, field[2] + off, field[3] + off};
        const InFront found = FindInFront(frame, grey, corners, {}, state, work);
        EXPECT_TRUE(found.judged) << i;
        EXPECT_EQ(found.hidden, 0.0) << i;
    }
}

// Marker 3 at `still`, or moved by `motion` with the frame smeared along it
// by a line `smear` px long (up to 16), `cover` drawn over it before the
// smear; the frame and the true field.
std::pair<cv::Mat, Quad> QuickTurnFrame(const MarkerPose& still, cv::Point2f motion, float smear, bool moved,
                                        int seed, const Cover& cover = {})
{
    MarkerPose pose = still;
    if (moved)
        pose.centre += motion;
    cv::Mat frame = scenes::MakeBackground(kFrameSize, 11);
    const PlacedMarker placed = scenes::PlaceMarker(frame, 3, pose);
    if (cover) {
        cv::Mat truth = cv::Mat::zeros(kFrameSize, CV_8UC1);
        cover(frame, placed.field, truth);
    }
    if (moved) {
        cv::Mat kernel = cv::Mat::zeros(17, 17, CV_32F);
        const cv::Point2f half = motion * (smear / 2.0f / static_cast<float>(cv::norm(motion)));
        cv::line(kernel, cv::Point2f(8, 8) - half, cv::Point2f(8, 8) + half, cv::Scalar(1.0), 1, cv::LINE_AA);
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(frame, frame, -1, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    }
    scenes::Degrade(frame, 1.3, 3.0, seed);
    return std::make_pair(frame, placed.field);
}

// A marker in a quick turn, nothing in front: the frame smeared 4 px along
// its motion (16 px since the last frame) while its look was kept sharp, and
// its place, held by the flow, up to 8 px behind (from 6 px on, the sharp
// look laid where the place says left 19-27 % of the field a hole).
TEST_F(SteadyMode, AFastMarkerSmearedAndPlacedOffLeavesNoHole)
{
    const MarkerPose still{{320, 240}, 110, 20, 5, 10};
    const cv::Point2f motion(16.0f, 4.0f);
    const auto film = [&](int i, bool moved) { return QuickTurnFrame(still, motion, 4.0f, moved, 300 + i); };
    for (const float behind : {0.0f, 3.0f, 6.0f, 8.0f}) {
        SCOPED_TRACE(behind);
        InFrontState state;
        InFrontWork work;
        KeepLookOverStillFrames(film, 3, state, work);
        const auto [frame, field] = film(3, true);
        cv::Mat grey;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        const cv::Point2f off = -motion * (behind / static_cast<float>(cv::norm(motion)));
        const QuadCorners corners{field[0] + off, field[1] + off, field[2] + off, field[3] + off};
        // Without the contrast (a matched marker's), the same judgement and smoothed score.
        InFrontState twin = state;
        twin.look = state.look.clone();
        twin.score = state.score.clone();
        InFrontWork twinWork;
        const InFront without = FindInFront(frame, grey, corners, motion, twin, twinWork, false);
        const InFront found = FindInFront(frame, grey, corners, motion, state, work);
        EXPECT_TRUE(found.judged);
        EXPECT_LE(found.hidden, 0.005);
        EXPECT_GT(found.contrast, 0.0);
        EXPECT_EQ(without.contrast, 0.0);
        EXPECT_EQ(without.judged, found.judged);
        EXPECT_EQ(without.hidden, found.hidden);
        EXPECT_EQ(without.likeness, found.likeness);
        EXPECT_EQ(cv::norm(without.flat, found.flat, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(twin.score, state.score, cv::NORM_INF), 0.0);
    }
}

// The same quick turn with the place off in ways no whole shift of the look
// takes back (further behind than the shift reaches, turned, or off across
// the motion as well): the misplaced pattern opens no hole, yet a finger
// coming in over the smeared frame shows at once, and a grey sheet that was
// already in front stays so.
TEST_F(SteadyMode, AFastMarkerPlacedFurtherOffOpensNoHoleYetWhatComesInFrontShows)
{
    const MarkerPose still{{320, 240}, 110, 20, 5, 10};
    const cv::Point2f motion(24.0f, -6.0f);
    constexpr float kSmear = 12.0f;  // the shutter open half the frame time
    const auto finger = [](cv::Mat& f, const Quad& q, cv::Mat& truth) { Finger(f, q, truth, 20.0f, 0.8f); };
    const auto sheet = [](cv::Mat& f, const Quad& q, cv::Mat&) {
        // A plain grey card over the field's right half.
        const std::vector<cv::Point> card{
            cv::Point(q[2] + (q[2] - q[1]) * 0.3f), cv::Point(q[3] + (q[3] - q[0]) * 0.3f),
            cv::Point(q[3] + (q[0] - q[3]) * 0.5f), cv::Point(q[2] + (q[1] - q[2]) * 0.5f)};
        cv::fillConvexPoly(f, card, cv::Scalar::all(110), cv::LINE_AA);
    };
    struct Misplaced {
        const char* name;
        cv::Point2f off;  // frame pixels
        float turn;       // degrees about the field's centre
    };
    const std::vector<Misplaced> places{
        {"20 px behind", cv::Point2f(-19.4f, 4.9f), 0.0f},
        {"turned 8 degrees", cv::Point2f(), 8.0f},
        {"6 px across", cv::Point2f(-1.5f, -5.8f), 0.0f},
    };
    for (const Misplaced& place : places) {
        SCOPED_TRACE(place.name);
        const auto placedOff = [&](const Quad& field) {
            const cv::Point2f c = (field[0] + field[1] + field[2] + field[3]) * 0.25f;
            const float a = place.turn * static_cast<float>(CV_PI) / 180.0f;
            const cv::Matx22f turn(std::cos(a), -std::sin(a), std::sin(a), std::cos(a));
            QuadCorners corners{};
            for (size_t k = 0; k < 4; ++k)
                corners[k] = c + turn * (field[k] - c) + place.off;
            return corners;
        };
        const auto judged = [&](const Cover& cover, const Cover& before) {
            InFrontState state;
            InFrontWork work;
            const auto film = [&](int i, bool moved) { return QuickTurnFrame(still, motion, kSmear, moved, 400 + i); };
            KeepLookOverStillFrames(film, 3, state, work);
            // The last still frame again, with what was in front before the turn.
            if (before) {
                const auto [frame, field] = QuickTurnFrame(still, motion, kSmear, false, 403, before);
                cv::Mat grey;
                cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
                const QuadCorners corners{field[0], field[1], field[2], field[3]};
                for (int i = 0; i < 2; ++i)
                    FindInFront(frame, grey, corners, {}, state, work);
            }
            const auto [frame, field] = QuickTurnFrame(still, motion, kSmear, true, 404, cover);
            cv::Mat grey;
            cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
            return FindInFront(frame, grey, placedOff(field), motion, state, work);
        };
        const InFront clear = judged({}, {});
        EXPECT_TRUE(clear.judged);
        EXPECT_LE(clear.hidden, 0.005);
        EXPECT_GE(judged(finger, {}).hidden, 0.1);
        EXPECT_GE(judged(sheet, sheet).hidden, 0.1);
    }
}

TEST_F(SteadyMode, AMarkerUnderARestingFingerStaysAndAWhollyCoveredOneIsLetGo)
{
    const MarkerPose pose{{320, 240}, 110, 35, 0, 15};
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    // A finger resting across the border into the field for two seconds:
    // painted in every frame, matched or held, the finger left showing.
    const CoverFilm resting = FilmCover(
        pose, 3, 60, [](cv::Mat& f, const Quad& q, cv::Mat& t) { Finger(f, q, t, 30, 0.5f); }, tracker);
    int held = 0;
    for (size_t i = 3; i < resting.outs.size(); ++i) {
        const Paint paint = OnlyPaint(resting.outs[i]);
        held += paint.tracked;
        EXPECT_GT(paint.hidden, 0.05) << i;
        EXPECT_LT(paint.hidden, 0.4) << i;
    }
    EXPECT_GT(held, 0);  // the border broken, it is not matched

    // A hand over all of it: let go at once, well within the hold limit.
    const Cover hand = [](cv::Mat& f, const Quad& q, cv::Mat& t) {
        const cv::Point2f c = (q[0] + q[2]) * 0.5f;
        cv::circle(f, c, 110, cv::Scalar(95, 125, 175), cv::FILLED, cv::LINE_AA);
        cv::circle(t, c, 110, cv::Scalar(255), cv::FILLED);
    };
    const CoverFilm covered = FilmCover(pose, 3, 20, hand, tracker);
    int painted = 0;
    for (size_t i = 3; i < covered.outs.size(); ++i) {
        ASSERT_TRUE(covered.outs[i].matches.empty());
        painted += !covered.outs[i].paints.empty();
    }
    EXPECT_LE(painted, MostHeldFrames(tracker) / 3);
    EXPECT_TRUE(tracker.markers.empty());

    // Found again after the loss: painted on its own refined corners, with
    // nothing of the filter's past.
    std::vector<Shot> shots;
    MarkerPose moved = pose;  // back, a little aside
    moved.centre += cv::Point2f(3.5f, -2.0f);
    shots.push_back({moved});
    const auto again = Film(shots, tracker);
    const FrameOutcome& back = again.back().first;
    const Paint paint = OnlyPaint(back);
    EXPECT_FALSE(paint.tracked);
    const auto refined = RefinedCorners(back.grey, PaintsOfMatches(back.squares, back.matches).front().corners);
    ASSERT_TRUE(refined.has_value());
    EXPECT_EQ(paint.corners, *refined);
}

// A hand reaching over the only marker in view: over its left 40 %, then all
// of it, then back to its left 40 %. Let go while it covers the marker, and
// painted again (held, on its field, the hand left showing) as soon as the
// part that shows bears it out, without waiting for a match.
TEST_F(SteadyMode, AMarkerAHandUncoversIsPaintedAgainBeforeItIsMatched)
{
    const MarkerPose pose{{320, 240}, 110, 35, 0, 15};
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    // The left 40 % of the field (pairing order: its left side is corners 0
    // and 1), the hand reaching in from beyond the border.
    const Cover palm = [](cv::Mat& f, const Quad& q, cv::Mat& t) {
        const cv::Point2f down = (q[1] - q[0]) * 0.4f, across = (q[3] - q[0]) * 0.4f;
        const std::vector<cv::Point> hand{cv::Point(q[0] - down - across), cv::Point(q[1] + down - across),
                                          cv::Point(q[1] + down + across), cv::Point(q[0] - down + across)};
        cv::fillConvexPoly(f, hand, cv::Scalar(95, 125, 175), cv::LINE_AA);
        cv::fillConvexPoly(t, hand, cv::Scalar(255));
    };
    const Cover whole = [](cv::Mat& f, const Quad& q, cv::Mat& t) {
        const cv::Point2f c = (q[0] + q[2]) * 0.5f;
        cv::circle(f, c, 110, cv::Scalar(95, 125, 175), cv::FILLED, cv::LINE_AA);
        cv::circle(t, c, 110, cv::Scalar(255), cv::FILLED);
    };
    FilmCover(pose, 5, 3, palm, tracker);
    const CoverFilm covered = FilmCover(pose, 0, 8, whole, tracker);
    for (const FrameOutcome& out : covered.outs)
        ASSERT_TRUE(out.matches.empty());
    EXPECT_TRUE(covered.outs.back().paints.empty());

    const CoverFilm uncovered = FilmCover(pose, 0, 6, palm, tracker);
    int held = 0;
    for (size_t i = 0; i < uncovered.outs.size(); ++i) {
        const FrameOutcome& out = uncovered.outs[i];
        EXPECT_TRUE(out.matches.empty()) << i;  // what shows is too little to match
        if (out.paints.empty())
            continue;
        const Paint paint = OnlyPaint(out);
        EXPECT_TRUE(paint.tracked) << i;
        EXPECT_LE(MostCornerError(paint.corners, uncovered.field), 2.0) << i;
        EXPECT_GT(paint.hidden, 0.3) << i;
        EXPECT_LT(paint.hidden, 0.6) << i;
        ++held;
    }
    EXPECT_GE(held, 5);  // from the first frame or the second
}

// A still marker under what moves over it and hides part of its border:
// held on its own field (not dragged by the occluder's edges or shadow) in
// every frame, with the share hidden told.
TEST_F(SteadyMode, AMarkerPartlyHiddenByAPenOrAHandStaysOnItsField)
{
    struct Case {
        const char* name;
        std::function<void(int frame, cv::Mat&, const Quad&, cv::Mat&)> draw;
    };
    const auto inward = [](const Quad& q, size_t k) {
        const cv::Point2f along = q[(k + 1) % 4] - q[k];
        cv::Point2f normal(-along.y, along.x);
        normal *= 1.0f / static_cast<float>(cv::norm(normal));
        const cv::Point2f centre = (q[0] + q[2]) * 0.5f;
        return normal.dot(centre - q[k]) > 0.0f ? normal : -normal;
    };
    const auto shade = [](cv::Mat& f, const std::vector<cv::Point>& shape, cv::Point shift) {
        // A soft shadow, 40% darker, a few pixels away from the light.
        cv::Mat dark = cv::Mat::zeros(f.size(), CV_32F);
        std::vector<cv::Point> moved;
        for (const cv::Point& p : shape)
            moved.push_back(p + shift);
        cv::fillPoly(dark, std::vector<std::vector<cv::Point>>{moved}, cv::Scalar(0.4), cv::LINE_AA);
        cv::GaussianBlur(dark, dark, cv::Size(), 3.0);
        cv::Mat lit, light3;
        f.convertTo(lit, CV_32FC3);
        cv::merge(std::vector<cv::Mat>{1.0 - dark, 1.0 - dark, 1.0 - dark}, light3);
        lit = lit.mul(light3);
        lit.convertTo(f, CV_8UC3);
    };
    const std::vector<Case> cases{
        {"a dark pen sliding in along a side and across it",
         [&](int frame, cv::Mat& f, const Quad& q, cv::Mat& t) {
             const cv::Point2f n = inward(q, 0), along = q[1] - q[0];
             const cv::Point2f a = q[0] - along * 0.6f + n * (-10.0f + 0.6f * frame);
             const cv::Point2f b = q[1] + along * 0.6f + n * (-10.0f + 0.6f * frame + 6.0f);
             const std::vector<cv::Point> axis{a, b};
             cv::Mat pen = cv::Mat::zeros(f.size(), CV_8UC1);
             cv::line(pen, a, b, cv::Scalar(255), 7, cv::LINE_8);
             std::vector<cv::Point> shape;
             cv::findNonZero(pen, shape);
             std::vector<cv::Point> hull;
             cv::convexHull(shape, hull);
             shade(f, hull, cv::Point(4, 5));
             cv::line(f, a, b, cv::Scalar(75, 35, 25), 7, cv::LINE_AA);
             t |= pen;
         }},
        {"a hand over more than half the field and its border",
         [&](int frame, cv::Mat& f, const Quad& q, cv::Mat& t) {
             const cv::Point2f n = inward(q, 2), wiggle = n * static_cast<float>(std::sin(0.4 * frame));
             const cv::Point2f a = q[2] + n * 0.55f * static_cast<float>(cv::norm(q[1] - q[2])) + wiggle;
             const cv::Point2f b = q[3] + n * 0.55f * static_cast<float>(cv::norm(q[1] - q[2])) + wiggle;
             const std::vector<cv::Point> hand{a + (a - b) * 0.5f, b + (b - a) * 0.5f, b - n * 80.0f + (b - a) * 0.5f,
                                               a - n * 80.0f + (a - b) * 0.5f};
             shade(f, hand, cv::Point(10, 12));
             cv::fillConvexPoly(f, hand, cv::Scalar(95, 125, 175), cv::LINE_AA);
             cv::fillConvexPoly(t, hand, cv::Scalar(255));
         }},
    };
    const MarkerPose pose{{320, 240}, 120, 20, 12, -8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteadyTracker tracker = MakeSteadyTracker(30.0);
        int frame = 0;
        const CoverFilm film = FilmCover(
            pose, 5, 40, [&](cv::Mat& f, const Quad& q, cv::Mat& t) { c.draw(frame++, f, q, t); }, tracker);
        const cv::Mat field = FieldMask(film.field, 0);
        int held = 0;
        for (size_t i = 5; i < film.outs.size(); ++i) {
            SCOPED_TRACE(i);
            const Paint paint = OnlyPaint(film.outs[i]);
            held += paint.tracked;
            EXPECT_LT(MostCornerError(paint.corners, film.field), 1.0);
            cv::Mat hidden;
            cv::bitwise_and(film.truths[i], field, hidden);
            EXPECT_NEAR(paint.hidden, cv::countNonZero(hidden) / static_cast<double>(cv::countNonZero(field)), 0.08);
        }
        EXPECT_GT(held, 0);
    }
}

// A camera turning along a desk with two markers: still, a slow turn that
// takes the left marker out of the picture, a pause, and a quick turn back
// whose smear hides both from the matcher. The markers' slots, the left one
// perhaps swapped for another while it is away.
struct DeskFilm {
    std::vector<FrameOutcome> outcomes;
    std::vector<std::array<Quad, 2>> fields;   // in each frame
    std::vector<std::array<bool, 2>> inView;   // the border wholly in the picture
    std::vector<bool> moving;
};

DeskFilm TurnAlongDesk(int leftSlot, int leftSlotOnReturn, SteadyTracker& tracker)
{
    const cv::Size deskSize(1300, kFrameSize.height);
    const auto makeDesk = [&](int left, std::array<MarkerPose, 2>& poses, std::array<Quad, 2>& fields) {
        cv::Mat desk = scenes::MakeBackground(deskSize, 11);
        poses = {MarkerPose{{450, 250}, 100, 15, 10, -10}, MarkerPose{{800, 220}, 110, -20, 0, 15}};
        fields = {scenes::PlaceMarker(desk, left, poses[0]).field, scenes::PlaceMarker(desk, 1, poses[1]).field};
        return desk;
    };
    std::array<MarkerPose, 2> poses;
    std::array<Quad, 2> deskFields;
    const cv::Mat before = makeDesk(leftSlot, poses, deskFields);
    const cv::Mat after = makeDesk(leftSlotOnReturn, poses, deskFields);

    std::vector<std::pair<int, int>> path;  // window's left edge on the desk, its speed
    for (int i = 0; i < 4; ++i)
        path.emplace_back(250, 0);
    for (int x = 270; x <= 650; x += 20)
        path.emplace_back(x, 20);
    for (int i = 0; i < 5; ++i)
        path.emplace_back(650, 0);
    const size_t away = path.size();
    for (int x = 610; x >= 250; x -= 40)
        path.emplace_back(x, 40);
    for (int i = 0; i < 4; ++i)
        path.emplace_back(250, 0);

    DeskFilm film;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto [left, speed] = path[i];
        cv::Mat frame = (i < away ? before : after)(cv::Rect(left, 0, kFrameSize.width, kFrameSize.height)).clone();
        scenes::MotionBlur(frame, 0.6 * speed, 0.0);
        scenes::Degrade(frame, 1.0, 3.0, 200 + i);
        film.outcomes.push_back(ComposeFrame(frame, &tracker));
        std::array<Quad, 2> fields;
        std::array<bool, 2> inView;
        for (size_t m = 0; m < 2; ++m) {
            const cv::Point2f shift(static_cast<float>(left), 0.0f);
            inView[m] = true;
            for (const cv::Point2f& p : scenes::BorderCorners(poses[m]))
                inView[m] = inView[m] && p.x - shift.x >= 0 && p.x - shift.x <= kFrameSize.width - 1;
            for (size_t k = 0; k < 4; ++k)
                fields[m][k] = deskFields[m][k] - shift;
        }
        film.fields.push_back(fields);
        film.inView.push_back(inView);
        film.moving.push_back(speed > 0);
    }
    return film;
}

TEST_F(SteadyMode, AMarkerThatLeftIsPaintedAgainAsSoonAsItIsBackThoughUnmatched)
{
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const DeskFilm film = TurnAlongDesk(3, 3, tracker);
    int carriedBack = 0;
    bool wasAway = false;
    for (size_t i = 0; i < film.outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameOutcome& out = film.outcomes[i];
        wasAway = wasAway || !film.inView[i][0];
        for (size_t m = 0; m < 2; ++m) {
            const Quad& field = film.fields[i][m];
            const auto on = std::find_if(out.paints.begin(), out.paints.end(),
                                         [&](const Paint& p) { return OnOneMarker(p.corners, field); });
            if (!film.inView[i][m]) {
                EXPECT_TRUE(on == out.paints.end()) << "marker " << m << " painted while out of the picture";
                continue;
            }
            ASSERT_TRUE(on != out.paints.end()) << "marker " << m << " in view but not painted";
            EXPECT_EQ(on->slot, m == 0 ? 3 : 1);
            // Within a few pixels while smeared by 12 to 24.
            EXPECT_LT(MostCornerError(on->corners, field), film.moving[i] ? 5.0 : 3.0) << "marker " << m;
            if (m == 0 && wasAway && on->tracked)
                ++carriedBack;
        }
        EXPECT_LE(out.paints.size(), 2u);
    }
    EXPECT_TRUE(wasAway);
    EXPECT_GT(carriedBack, 0) << "the matcher found it at once: the film does not show the carrying";
}

TEST_F(SteadyMode, AMarkerSwappedWhileAwayIsNotPaintedAsTheOldOne)
{
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const DeskFilm film = TurnAlongDesk(3, 2, tracker);
    bool wasAway = false;
    for (size_t i = 0; i < film.outcomes.size(); ++i) {
        wasAway = wasAway || !film.inView[i][0];
        for (const Paint& paint : film.outcomes[i].paints)
            if (wasAway && OnOneMarker(paint.corners, film.fields[i][0])) {
                EXPECT_EQ(paint.slot, 2) << i;
            }
    }
    EXPECT_TRUE(wasAway);
}

TEST(SteadyTracker, AMarkerMatchedInAnotherTurnIsNotBlendedWithItsLastCorners)
{
    // A plain light field in a dark border: a quarter turn on moves each
    // corner on by one, nothing of the last turn's corners in it.
    cv::Mat grey(240, 320, CV_8UC1, cv::Scalar(200));
    cv::rectangle(grey, cv::Rect(80, 40, 140, 140), cv::Scalar(30), cv::FILLED);
    cv::rectangle(grey, cv::Rect(100, 60, 100, 100), cv::Scalar(200), cv::FILLED);
    const SquareList squares{{100, 60}, {100, 159}, {199, 159}, {199, 60}};
    SteadyTracker tracker = MakeSteadyTracker(30.0);
    const std::vector<Paint> first = SteadyPaints(tracker, grey, squares, {{0, 0, 1, 0.1}});
    ASSERT_EQ(first.size(), 1u);
    const std::vector<Paint> turned = SteadyPaints(tracker, grey, squares, {{0, 1, 1, 0.1}});
    ASSERT_EQ(turned.size(), 1u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_LT(cv::norm(turned.front().corners[k] - first.front().corners[(k + 1) % 4]), 0.05) << k;
}

TEST_F(SteadyMode, OffItPaintsAsEverAndForgetsWhatItTracked)
{
    SteadyTracker tracker = MakeSteadyTracker(25.0);
    PlacedMarker placed;
    const cv::Mat frame = MarkerFrame(1, {{300, 200}, 140, 110, 20, 10}, &placed);
    ComposeFrame(frame, &tracker);
    ASSERT_EQ(tracker.markers.size(), 1u);

    Settings().steady = [] { return false; };
    const FrameOutcome off = ComposeFrame(frame, &tracker);
    const FrameOutcome plain = ComposeFrame(frame);
    EXPECT_TRUE(tracker.markers.empty());
    EXPECT_TRUE(tracker.previousGrey.empty());
    EXPECT_EQ(cv::norm(off.result, plain.result, cv::NORM_INF), 0.0);
    ASSERT_EQ(off.paints.size(), off.matches.size());
    for (size_t i = 0; i < off.paints.size(); ++i) {
        const SquareMatch& m = off.matches[i];
        EXPECT_EQ(off.paints[i].corners, RotatedCorners(SquareAt(off.squares, m.square), m.rotation));
        EXPECT_EQ(off.paints[i].match, static_cast<int>(i));
        EXPECT_FALSE(off.paints[i].tracked);
    }
    // Painting onto float corners is the composition's own paint where the
    // corners are the squares'.
    EXPECT_EQ(cv::norm(PaintAtCorners(off.upright, off.paints), plain.result, cv::NORM_INF), 0.0);

    // Ticked again: tracking starts from that frame, with the source's rate.
    Settings().steady = On;
    const FrameOutcome on = ComposeFrame(frame, &tracker);
    EXPECT_EQ(tracker.markers.size(), 1u);
    EXPECT_EQ(tracker.frameRate, 25.0);
    EXPECT_EQ(OnlyPaint(on).corners, *RefinedCorners(on.grey, off.paints.front().corners));
}

}  // namespace
}  // namespace ostrevim
