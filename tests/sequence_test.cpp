// The scene library's time sequences: the same frames for the same seed,
// noise drawn afresh every frame, ground truth on what is drawn, and the
// in-view flags turning where the marker meets the picture's edge.
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "square_rotation.h"
#include "scenes/sequences.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ostrevim {
namespace {

using scenes::Quad;
using scenes::Sequence;
using scenes::SequenceFrame;
using scenes::SequenceKind;

constexpr float kPaintTolerance = 3.0f;   // px between a painted and a true corner (outline approximation)
constexpr double kEdgeTolerance = 0.25;  // px between a drawn edge and the true side

scenes::SequenceArt CleanArt()
{
    scenes::SequenceArt art;
    art.look = scenes::SequenceLook::Clean();
    return art;
}

bool SameTruth(const SequenceFrame& a, const SequenceFrame& b)
{
    if (a.markers.size() != b.markers.size())
        return false;
    for (size_t i = 0; i < a.markers.size(); ++i)
        if (a.markers[i].field != b.markers[i].field || a.markers[i].border != b.markers[i].border ||
            a.markers[i].inView != b.markers[i].inView || a.markers[i].covered != b.markers[i].covered)
            return false;
    return true;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_L1) / a.total() / 3.0; }

TEST(Sequences, SameSeedSameFramesInAnyOrderOtherSeedOtherFrames)
{
    for (SequenceKind kind : scenes::AllSequenceKinds()) {
        SCOPED_TRACE(scenes::SequenceName(kind));
        const int index = scenes::SequenceLength(kind) / 4;
        const Sequence first(kind, 7), second(kind, 7), other(kind, 8);
        const SequenceFrame a = first.Frame(index);
        second.Frame(index + 3);  // made out of order first: nothing is carried over
        const SequenceFrame b = second.Frame(index);
        EXPECT_EQ(MeanDifference(a.frame, b.frame), 0.0);
        EXPECT_TRUE(SameTruth(a, b));
        EXPECT_EQ(a.frame.size(), scenes::kSequenceSize);
        EXPECT_DOUBLE_EQ(a.time, index / scenes::SequenceFps(kind));
        EXPECT_GT(MeanDifference(a.frame, other.Frame(index).frame), 5.0);
    }
}

TEST(Sequences, StillMarkersStayPutWhileNoiseAndLightChange)
{
    const Sequence still(SequenceKind::Still, 3);
    const SequenceFrame a = still.Frame(10), b = still.Frame(11);
    EXPECT_TRUE(SameTruth(a, b));
    // Fresh noise of sigma 8 per channel: two frames differ by about 9 levels on average.
    EXPECT_GT(MeanDifference(a.frame, b.frame), 6.0);
}

const struct {
    SequenceKind kind;
    int index;
} kCleanCases[] = {
    {SequenceKind::Still, 0},
    {SequenceKind::HandHeld, 150},       // during a jerk
    {SequenceKind::HandHeld, 450},       // turned away: one marker out of the picture
    {SequenceKind::LeaveAndReturn, 70},  // one marker half out
    {SequenceKind::SlideOver, 45},       // the slid sheet beside the one it will cover
};

// Where the grey level, read from outside towards the marker's centre across
// the middle of side k of quad, passes halfway between its two sides' levels:
// signed px from the side (0 on it; positive: inside).
double EdgeOffset(const cv::Mat& grey, const Quad& quad, int k)
{
    const cv::Point2f middle = (quad[k] + quad[(k + 1) % 4]) * 0.5f;
    const cv::Point2f centre = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25f;
    cv::Point2f inward(-(quad[(k + 1) % 4] - quad[k]).y, (quad[(k + 1) % 4] - quad[k]).x);
    inward *= 1.0f / static_cast<float>(cv::norm(inward));
    if (inward.dot(centre - middle) < 0.0f)
        inward = -inward;
    constexpr int kSteps = 24;  // every 0.25 px from -3 to 3
    std::vector<double> level(kSteps + 1);
    for (int s = 0; s <= kSteps; ++s) {
        cv::Mat one;
        cv::getRectSubPix(grey, cv::Size(1, 1), middle + inward * (-3.0f + s * 0.25f), one, CV_32F);
        level[s] = one.at<float>(0, 0);
    }
    const double half = (level.front() + level.back()) / 2.0;
    for (int s = 0; s < kSteps; ++s)
        if ((level[s] - half) * (level[s + 1] - half) <= 0.0 && level[s] != level[s + 1])
            return -3.0 + 0.25 * (s + (half - level[s]) / (level[s + 1] - level[s]));
    return 99.0;
}

// With only the geometry left (no noise, blur or flicker), every side of
// every true field and border lies on the drawn edge, within a quarter pixel.
TEST(Sequences, TrueSidesLieOnTheDrawnEdges)
{
    for (const auto& c : kCleanCases) {
        SCOPED_TRACE(scenes::SequenceName(c.kind) + " frame " + std::to_string(c.index));
        const SequenceFrame frame = Sequence(c.kind, 1, CleanArt()).Frame(c.index);
        cv::Mat grey;
        cv::cvtColor(frame.frame, grey, cv::COLOR_BGR2GRAY);
        for (size_t i = 0; i < frame.markers.size(); ++i) {
            if (!frame.markers[i].inView || frame.markers[i].covered)
                continue;
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(EdgeOffset(grey, frame.markers[i].field, k), 0.0, kEdgeTolerance)
                    << "marker " << i << ", field side " << k;
                EXPECT_NEAR(EdgeOffset(grey, frame.markers[i].border, k), 0.0, kEdgeTolerance)
                    << "marker " << i << ", border side " << k;
            }
        }
    }
}

// On such frames the default pipeline paints every marker wholly in view and
// not under the finger, in its slot, each corner near the true field's corner
// in the pairing order; and it paints nothing else.
TEST(Sequences, TrueFieldCornersAreWhereThePipelinePaints)
{
    LoadMarkerSet(OSTREVIM_MARKER_DIR);
    for (const auto& c : kCleanCases) {
        SCOPED_TRACE(scenes::SequenceName(c.kind) + " frame " + std::to_string(c.index));
        const SequenceFrame frame = Sequence(c.kind, 1, CleanArt()).Frame(c.index);
        const FrameOutcome out = ComposeFrame(frame.frame);
        std::vector<bool> painted(frame.markers.size(), false);
        for (const SquareMatch& m : out.matches) {
            const auto corners = RotatedCorners(SquareAt(out.squares, m.square), m.rotation);
            bool onMarker = false;
            for (size_t i = 0; i < frame.markers.size(); ++i) {
                const Quad& field = frame.markers[i].field;
                bool close = frame.markers[i].slot == m.slot;
                for (int k = 0; k < 4 && close; ++k)
                    close = cv::norm(corners[k] - field[k]) <= kPaintTolerance;
                if (close)
                    painted[i] = onMarker = true;
            }
            EXPECT_TRUE(onMarker) << "slot " << m.slot << " painted off every marker";
        }
        int inView = 0;
        for (size_t i = 0; i < frame.markers.size(); ++i) {
            if (!frame.markers[i].inView || frame.markers[i].covered)
                continue;
            ++inView;
            EXPECT_TRUE(painted[i]) << "marker " << i << " (slot " << frame.markers[i].slot << ") not painted";
        }
        EXPECT_GE(inView, 3);
    }
}

// The first frame at or after from where pred holds (pred turns once there).
int FirstFrame(int from, int to, const std::function<bool(int)>& pred)
{
    while (from < to) {
        const int mid = (from + to) / 2;
        if (pred(mid))
            to = mid;
        else
            from = mid + 1;
    }
    return from;
}

// The marker that leaves: wholly in view until a corner crosses the right
// edge of the picture (x = width - 0.5, pixel centres on integers), partly in
// view until its last corner has crossed it, and back at the end.
TEST(Sequences, InViewFlagsTurnAtThePictureEdge)
{
    const Sequence sequence(SequenceKind::LeaveAndReturn, 1, CleanArt());
    const float edge = scenes::kSequenceSize.width - 0.5f;
    const auto xs = [&](int i, size_t m) {
        const Quad b = sequence.Frame(i).markers[m].border;
        return std::minmax({b[0].x, b[1].x, b[2].x, b[3].x});
    };
    const SequenceFrame start = sequence.Frame(0);
    size_t leaver = start.markers.size();
    for (size_t m = 0; m < start.markers.size(); ++m)
        if (xs(0, m).second > scenes::kSequenceSize.width * 0.75f)
            leaver = m;
    ASSERT_LT(leaver, start.markers.size());

    const int half = sequence.Length() / 2;
    const int leaving = FirstFrame(0, half, [&](int i) { return !sequence.Frame(i).markers[leaver].inView; });
    const int gone = FirstFrame(0, half, [&](int i) { return !sequence.Frame(i).markers[leaver].partlyInView; });
    ASSERT_GT(leaving, 0);
    ASSERT_LT(leaving, gone);
    ASSERT_LT(gone, half);
    EXPECT_LE(xs(leaving - 1, leaver).second, edge);
    EXPECT_GT(xs(leaving - 1, leaver).second, edge - 20.0f);  // right at the edge, a frame's motion away
    EXPECT_GT(xs(leaving, leaver).second, edge);
    EXPECT_TRUE(sequence.Frame(leaving).markers[leaver].partlyInView);
    EXPECT_LE(xs(gone - 1, leaver).first, edge);
    EXPECT_GT(xs(gone, leaver).first, edge);

    const SequenceFrame end = sequence.Frame(sequence.Length() - 1);
    for (const scenes::SequenceMarker& m : end.markers)
        EXPECT_TRUE(m.inView);
    const SequenceFrame away = sequence.Frame(gone + 30);
    for (size_t m = 0; m < away.markers.size(); ++m) {
        if (m != leaver) {
            EXPECT_TRUE(away.markers[m].inView) << "marker " << m;
        }
    }
}

// The slower hand-held sequences are the same scene: frame i at 15 (10)
// frames per second shows what frame 2i (3i) shows at 30.
TEST(Sequences, SlowerHandHeldIsTheSameSceneAtFewerFrames)
{
    const Sequence thirty(SequenceKind::HandHeld, 5);
    for (const auto& [kind, step] : {std::pair{SequenceKind::HandHeld15, 2}, std::pair{SequenceKind::HandHeld10, 3}}) {
        const Sequence slower(kind, 5);
        EXPECT_EQ(slower.Length() * step, thirty.Length());
        for (int i : {0, 122, slower.Length() - 1}) {
            const SequenceFrame a = slower.Frame(i), b = thirty.Frame(step * i);
            EXPECT_DOUBLE_EQ(a.time, b.time);
            EXPECT_TRUE(SameTruth(a, b)) << scenes::SequenceName(kind) << " frame " << i;
        }
    }
}

// What each sequence that tries to fool a tracker says of its markers: how
// much of each one's own picture is left in a dissolve and a fade, how much
// of the covered one is hidden by the slid sheet or the hands.
TEST(Sequences, DissolvesFadesAndCoversAreInTheTruth)
{
    const auto at = [](SequenceKind kind, int index) { return Sequence(kind, 2, CleanArt()).Frame(index); };
    for (SequenceKind kind : {SequenceKind::DissolveToFootage, SequenceKind::DissolveToPhoto}) {
        SCOPED_TRACE(scenes::SequenceName(kind));
        const SequenceFrame before = at(kind, 60), half = at(kind, 65), after = at(kind, 70);
        for (size_t m = 0; m < before.markers.size(); ++m) {
            EXPECT_DOUBLE_EQ(before.markers[m].shown, 1.0);
            EXPECT_NEAR(half.markers[m].shown, 0.5, 1e-9);
            EXPECT_DOUBLE_EQ(after.markers[m].shown, 0.0);
        }
        // Ten frames on, nothing of the desk is left: the frame is the other scene's.
        EXPECT_LT(MeanDifference(after.frame, at(kind, 70).frame), 1e-9);
        EXPECT_GT(MeanDifference(before.frame, after.frame), 10.0);
    }
    const SequenceFrame lit = at(SequenceKind::FadeToBlack, 30), dark = at(SequenceKind::FadeToBlack, 105);
    EXPECT_DOUBLE_EQ(lit.markers[0].shown, 1.0);
    EXPECT_DOUBLE_EQ(dark.markers[0].shown, 0.0);
    EXPECT_EQ(cv::countNonZero(dark.frame.reshape(1)), 0);  // clean: no noise to light it
    EXPECT_DOUBLE_EQ(at(SequenceKind::FadeToBlack, 179).markers[0].shown, 1.0);

    // The slid sheet: beside the first marker, then over all of it, then gone on.
    const Sequence slide(SequenceKind::SlideOver, 2, CleanArt());
    EXPECT_DOUBLE_EQ(slide.Frame(0).markers[0].hidden, 0.0);
    EXPECT_GT(slide.Frame(80).markers[0].hidden, 0.2);
    EXPECT_LT(slide.Frame(80).markers[0].hidden, 0.9);
    double most = 0.0;
    for (int i = 105; i <= 135; i += 5)
        most = std::max(most, slide.Frame(i).markers[0].hidden);
    EXPECT_DOUBLE_EQ(most, 1.0);
    EXPECT_DOUBLE_EQ(slide.Frame(200).markers[0].hidden, 0.0);
    for (int i : {0, 80, 120, 200})
        EXPECT_DOUBLE_EQ(slide.Frame(i).markers[1].hidden, 0.0);  // nothing lies on the slid sheet

    // The hands pass across two markers and leave.
    const Sequence hands(SequenceKind::HandAcross, 2, CleanArt());
    EXPECT_GT(hands.Frame(60).markers[0].hidden, 0.05);
    EXPECT_GT(hands.Frame(135).markers[2].hidden, hands.Frame(60).markers[0].hidden);
    for (const scenes::SequenceMarker& m : hands.Frame(179).markers)
        EXPECT_DOUBLE_EQ(m.hidden, 0.0);
}

}  // namespace
}  // namespace ostrevim
