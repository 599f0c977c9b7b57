// Paints judged against ground truth over a run: which marker a paint goes
// to, gaps, extra, turned and wrong paints, paints held after a marker left,
// corner error and jitter. Hand-made frames, nothing drawn.
#include "paint_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace ostrevim::bench {
namespace {

using scenes::Quad;
using scenes::SequenceFrame;
using scenes::SequenceMarker;

Quad Square(float x, float y, float side)
{
    return {cv::Point2f(x, y), cv::Point2f(x, y + side), cv::Point2f(x + side, y + side), cv::Point2f(x + side, y)};
}

Quad Shifted(const Quad& q, cv::Point2f by)
{
    return {q[0] + by, q[1] + by, q[2] + by, q[3] + by};
}

Quad Turned(const Quad& q) { return {q[1], q[2], q[3], q[0]}; }

SequenceMarker Marker(int slot, const Quad& field, bool inView = true, bool partly = true)
{
    SequenceMarker m;
    m.slot = slot;
    m.field = field;
    m.border = field;
    m.inView = inView;
    m.partlyInView = partly;
    return m;
}

SequenceFrame FrameAt(int index, std::vector<SequenceMarker> markers)
{
    SequenceFrame frame;
    frame.index = index;
    frame.time = index / scenes::kSequenceFps;
    frame.markers = std::move(markers);
    return frame;
}

const Quad kA = Square(100, 100, 80), kB = Square(400, 100, 80);

// Runs frames 0..frames-1 of two markers (slot 1 at kA, slot 2 at kB; a
// marker may be made to leave), the paints for each frame from paintsAt.
PaintTally JudgeRun(int frames, const std::function<std::vector<PaintedQuad>(int)>& paintsAt,
               const std::function<SequenceMarker(int)>& secondAt = [](int) { return Marker(2, kB); })
{
    PaintJudge judge(Truth::Field);
    for (int i = 0; i < frames; ++i)
        judge.Judge(paintsAt(i), FrameAt(i, {Marker(1, kA), secondAt(i)}));
    return judge.Result();
}

TEST(PaintJudge, GapsAreRunsOfUnpaintedFramesInView)
{
    // Marker 1 unpainted in frames 2, 3 and 6; the last two frames too (a gap open at the end).
    const PaintTally t = JudgeRun(10, [](int i) {
        std::vector<PaintedQuad> paints{{2, kB}};
        if (i != 2 && i != 3 && i != 6 && i < 8)
            paints.push_back({1, kA});
        return paints;
    });
    EXPECT_EQ(t.frames, 10);
    EXPECT_EQ(t.inView, 20);
    EXPECT_EQ(t.missed, 5);
    EXPECT_EQ(t.gaps, 3);
    EXPECT_EQ(t.longestGap, 2);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_EQ(t.extra, 0);
    EXPECT_DOUBLE_EQ(t.Error(), 0.0);
}

TEST(PaintJudge, ExtraTurnedAndWrongPaints)
{
    const PaintTally t = JudgeRun(1, [](int) {
        return std::vector<PaintedQuad>{
            {1, Shifted(kA, {3, 4})},  // 5 px off
            {1, Shifted(kA, {0.6f, 0.8f})},  // 1 px off: the one that counts
            {2, Turned(kB)},  // on its marker, a quarter turn off: wrong, but paints it
            {3, kA},  // no marker of slot 3
            {2, Square(700, 100, 80)},  // slot 2, but on no marker
        };
    });
    EXPECT_EQ(t.extra, 1);
    EXPECT_EQ(t.turned, 1);
    EXPECT_EQ(t.wrong, 3);
    EXPECT_EQ(t.missed, 0);
    EXPECT_NEAR(t.Error(), 0.5, 1e-5);  // (1 + 0) / 2: the turned paint's corners fit at their best shift
}

TEST(PaintJudge, PaintGoesToTheNearestMarkerOfItsSlotWhoseCentreItHolds)
{
    // Two markers of slot 1 side by side; a paint holding both centres goes to the nearer.
    PaintJudge judge(Truth::Field);
    const Quad left = Square(100, 100, 40), right = Square(150, 100, 40), paint = Square(100, 95, 100);
    judge.Judge({{1, paint}}, FrameAt(0, {Marker(1, left), Marker(1, right)}));
    const PaintTally t = judge.Result();
    EXPECT_EQ(t.missed, 1);
    EXPECT_DOUBLE_EQ(t.Error(), BestFit(paint, right).rms);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_EQ(t.extra, 0);
}

TEST(PaintJudge, HeldAfterGoneCountsFromThreeTenthsOfASecondAfterTheMarkerLeft)
{
    // Slot 2 partly in view up to frame 4, gone from frame 5; a paint stays
    // where it was, then (from frame 12) one follows it out of the picture.
    const auto second = [](int i) {
        return i <= 4 ? Marker(2, Shifted(kB, {i * 10.0f, 0}), false, true)
                      : Marker(2, Shifted(kB, {i * 10.0f, 0}), false, false);
    };
    const PaintTally t = JudgeRun(
        20,
        [](int i) {
            return std::vector<PaintedQuad>{{1, kA}, {2, i < 12 ? kB : Shifted(kB, {i * 10.0f, 0})}};
        },
        second);
    // (i - 4) / 30 > 0.3 from frame 14: frames 14 to 19.
    EXPECT_EQ(t.heldAfterGone, 6);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_EQ(t.missed, 0);  // never wholly in view
}

TEST(PaintJudge, JitterIsTheCornersSpreadWhileTheMarkerStandsStill)
{
    // Marker 1 painted alternately 0.1 px left and right: 0.1 px per corner.
    // Marker 2 moves, so it does not count.
    const PaintTally t = JudgeRun(
        40,
        [](int i) {
            return std::vector<PaintedQuad>{{1, Shifted(kA, {i % 2 ? 0.1f : -0.1f, 0})},
                                            {2, Shifted(kB, {static_cast<float>(i), 0})}};
        },
        [](int i) { return Marker(2, Shifted(kB, {static_cast<float>(i), 0})); });
    EXPECT_NEAR(t.jitter, 0.1, 1e-5);
    EXPECT_NEAR(t.Error(), 0.05, 1e-5);
}

}  // namespace
}  // namespace ostrevim::bench
