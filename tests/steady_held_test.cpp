// What the steady mode holds is there: a marker a hand or another sheet
// slides over stays on its own corners and never over the sheet in front,
// and a marker that dissolves into another scene or fades to black is let go
// (and found again once it is back); a marker a hand has covered is painted
// again once half of it shows; markers stay painted while the camera turns
// quickly. On the scene library's sequences, with
// a seed the steady report does not measure.
#include "frame_driver.h"
#include "markers/marker_set.h"
#include "run_settings.h"
#include "steady/steady_tracker.h"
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

constexpr std::uint64_t kSeed = 9;
constexpr double kMostCornerOff = 3.0;  // px

bool On() { return true; }

class SteadyHeld : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadMarkerSet(OSTREVIM_MARKER_DIR); }
    void SetUp() override { Settings().steady = On; }
    void TearDown() override { ResetSettings(); }
};

cv::Point2f Centre(const Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

bool Inside(const Quad& q, cv::Point2f p)
{
    return cv::pointPolygonTest(std::vector<cv::Point2f>(q.begin(), q.end()), p, false) >= 0.0;
}

// Frames first..last of a sequence through one steady tracker, each frame's
// paints handed to check with the frame's truth.
void Film(const Sequence& sequence, int first, int last,
          const std::function<void(const std::vector<Paint>&, const SequenceFrame&)>& check)
{
    SteadyTracker tracker = MakeSteadyTracker(sequence.Fps());
    for (int i = first; i <= last; ++i) {
        const SequenceFrame frame = sequence.Frame(i);
        check(ComposeFrame(frame.frame, &tracker).paints, frame);
    }
}

// The corner farthest from the truth's, at the turn that fits best.
double FarthestCorner(const QuadCorners& paint, const Quad& truth)
{
    double best = 1e9;
    for (int shift = 0; shift < 4; ++shift) {
        double most = 0.0;
        for (int k = 0; k < 4; ++k)
            most = std::max(most, static_cast<double>(cv::norm(paint[(k + shift) % 4] - truth[k])));
        best = std::min(best, most);
    }
    return best;
}

// Share of a marker's field covered by a quad.
double ShareCovered(const QuadCorners& q, const Quad& field)
{
    std::vector<cv::Point2f> common;
    const float both = cv::intersectConvexConvex(std::vector<cv::Point2f>(q.begin(), q.end()),
                                                 std::vector<cv::Point2f>(field.begin(), field.end()), common);
    return both / std::abs(cv::contourArea(std::vector<cv::Point2f>(field.begin(), field.end())));
}

const struct SlideCase {
    SequenceKind kind;
    int first, last;  // frames: the tracker starts some before what slides comes in
    std::uint64_t seed = kSeed;
} kSlides[] = {
    {SequenceKind::HandAcross, 25, 80},  // across the first marker, finger tips at its middle
    {SequenceKind::SlideOver, 30, 110},  // a sheet over the first marker, wholly, and on
    // The sheet's edge a pixel or two over the field's: the flow's features
    // on the marker's border beside it went along with the sheet.
    {SequenceKind::SlideOver, 30, 110, 13},
    // The sheet covering more of the desk's place than of where it dragged
    // the flow: the dragged place came to look more like the marker.
    {SequenceKind::SlideOver, 30, 110, 62},
};

// While a hand slides across a marker, or another sheet over it, every paint
// on it lies within 3 px of its true corners (the flow would follow the hand
// or the sheet), and no paint of one marker lies over another's visible field.
TEST_F(SteadyHeld, WhatSlidesOverAMarkerDoesNotDragItsPaint)
{
    for (const SlideCase& c : kSlides) {
        SCOPED_TRACE(scenes::SequenceName(c.kind) + ", seed " + std::to_string(c.seed));
        const Sequence sequence(c.kind, c.seed);
        int painted = 0, held = 0;
        Film(sequence, c.first, c.last, [&](const std::vector<Paint>& paints, const SequenceFrame& frame) {
            for (const Paint& p : paints) {
                for (size_t m = 0; m < frame.markers.size(); ++m) {
                    const scenes::SequenceMarker& marker = frame.markers[m];
                    if (marker.slot == p.slot && Inside(p.corners, Centre(marker.field))) {
                        EXPECT_LE(FarthestCorner(p.corners, marker.field), kMostCornerOff)
                            << "frame " << frame.index << ", marker " << m << (p.tracked ? ", held" : "");
                        painted += m == 0;
                        held += m == 0 && p.tracked;
                    } else if (marker.hidden == 0.0 && marker.partlyInView) {
                        EXPECT_LT(ShareCovered(p.corners, marker.field), 0.01)
                            << "frame " << frame.index << ": slot " << p.slot << " over marker " << m;
                    }
                }
            }
        });
        EXPECT_GT(held, 5);  // the flow did hold the covered marker
        EXPECT_GT(painted, 20);
    }
}

const struct GoneCase {
    SequenceKind kind;
    double gone;           // a marker showing this share of itself or less is as good as gone
    int first, last, back;  // frames: run, and from `back` on every marker is painted again
} kGone[] = {
    {SequenceKind::DissolveToFootage, 0.02, 50, 90, -1},  // to the library's own street
    {SequenceKind::DissolveToPhoto, 0.02, 50, 90, -1},
    {SequenceKind::FadeToBlack, 0.1, 50, 165, 160},
};

// No paint on a marker that has dissolved into another scene or faded to
// near black, nor anywhere away from the markers; after the fade the markers
// are painted again.
TEST_F(SteadyHeld, WhatHasDissolvedOrFadedAwayIsLetGo)
{
    for (const GoneCase& c : kGone) {
        SCOPED_TRACE(scenes::SequenceName(c.kind));
        Film(Sequence(c.kind, kSeed), c.first, c.last, [&](const std::vector<Paint>& paints, const SequenceFrame& frame) {
            for (const Paint& p : paints) {
                const auto on = std::find_if(frame.markers.begin(), frame.markers.end(),
                                             [&](const scenes::SequenceMarker& m) {
                                                 return m.partlyInView && Inside(m.border, Centre(p.corners));
                                             });
                ASSERT_NE(on, frame.markers.end()) << "frame " << frame.index << ": a paint away from every marker";
                EXPECT_GT(on->shown, c.gone) << "frame " << frame.index << ": slot " << p.slot
                                             << (p.tracked ? " held" : " matched") << " on a marker showing "
                                             << on->shown;
            }
            if (c.back >= 0 && frame.index >= c.back) {
                EXPECT_EQ(paints.size(), frame.markers.size()) << "frame " << frame.index;
            }
        });
    }
}


const struct LeftCase {
    int seed;
    bool adaptive;
    int first, last;  // frames: the hand leaves the third marker within them
} kLeft[] = {
    {7, false, 30, 75},  // the fixed threshold's outline runs along the hand's edge
    {9, true, 130, 165},  // and the adaptive one's, its sides found on the hand's edge
};

// In the frame a hand leaves a marker it is matched afresh, with no tracking
// behind it, on an outline that may still run along the hand's edge: it is
// painted on its printed edges or not at all.
TEST_F(SteadyHeld, AMarkerMatchedAsTheHandLeavesItIsPaintedOnItsPrintedEdges)
{
    for (const LeftCase& c : kLeft) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + (c.adaptive ? ", adaptive" : ""));
        if (c.adaptive)
            Settings().adaptive = On;
        int painted = 0;
        Film(Sequence(SequenceKind::HandAcross, c.seed), c.first, c.last,
             [&](const std::vector<Paint>& paints, const SequenceFrame& frame) {
                 for (const Paint& p : paints)
                     for (const scenes::SequenceMarker& marker : frame.markers)
                         if (marker.slot == p.slot && Inside(p.corners, Centre(marker.field))) {
                             EXPECT_LE(FarthestCorner(p.corners, marker.field), kMostCornerOff)
                                 << "frame " << frame.index << (p.tracked ? ", held" : ", matched");
                             ++painted;
                         }
             });
        EXPECT_GT(painted, 3 * (c.last - c.first));  // the markers are painted, not merely dropped
        ResetSettings();
        Settings().steady = On;
    }
}

const struct UncoverCase {
    SequenceKind kind;
    std::uint64_t seed;
    size_t marker;    // the one the hand covers
    int first, last;  // frames: run, from a few after the tracker has matched it
} kUncovered[] = {
    {SequenceKind::InFront, 14, 3, 180, 215},       // passes over the fourth marker: let go as hidden
    {SequenceKind::HandAcross, kSeed, 2, 100, 160},  // rests on the third: the flow fails under it
};

// A marker let go while a hand covers most of it is looked for where the desk
// carries it and painted again as soon as half of it shows; no marker is
// painted while a hand covers nearly all of it.
TEST_F(SteadyHeld, AMarkerUncoveredIsPaintedAgainOnceHalfOfItShows)
{
    for (const UncoverCase& c : kUncovered) {
        SCOPED_TRACE(scenes::SequenceName(c.kind) + ", seed " + std::to_string(c.seed));
        int covered = 0;
        Film(Sequence(c.kind, c.seed), c.first, c.last, [&](const std::vector<Paint>& paints, const SequenceFrame& frame) {
            for (size_t m = 0; m < frame.markers.size(); ++m) {
                const scenes::SequenceMarker& marker = frame.markers[m];
                const bool painted = std::any_of(paints.begin(), paints.end(), [&](const Paint& p) {
                    return p.slot == marker.slot && Inside(p.corners, Centre(marker.field));
                });
                if (m == c.marker && marker.inView && marker.hidden <= 0.5) {
                    EXPECT_TRUE(painted) << "frame " << frame.index << ", marker " << m << ", " << marker.hidden
                                         << " hidden";
                }
                if (marker.hidden >= 0.9) {
                    EXPECT_FALSE(painted) << "frame " << frame.index << ", marker " << m << ", " << marker.hidden
                                          << " hidden";
                }
                covered += m == c.marker && marker.hidden > 0.6;
            }
        });
        EXPECT_GT(covered, 3);  // the hand did cover most of it
    }
}

const struct TurnCase {
    bool adaptive;
    int first, last;  // frames: a few before the camera turns quickly, to the turn's end
} kTurns[] = {
    {false, 405, 430},
    {true, 405, 430},
};

// While the camera turns quickly, every marker wholly in view stays painted:
// the flow carries the smeared markers, and a marker the flow has carried is
// not put back where it lay in the last frame, where the sides along the
// sweep still show.
TEST_F(SteadyHeld, MarkersInViewStayPaintedThroughAQuickTurn)
{
    for (const TurnCase& c : kTurns) {
        SCOPED_TRACE(c.adaptive ? "adaptive" : "fixed threshold");
        if (c.adaptive)
            Settings().adaptive = On;
        Film(Sequence(SequenceKind::HandHeld, kSeed), c.first, c.last,
             [&](const std::vector<Paint>& paints, const SequenceFrame& frame) {
                 for (size_t m = 0; m < frame.markers.size(); ++m) {
                     const scenes::SequenceMarker& marker = frame.markers[m];
                     if (!marker.inView)
                         continue;
                     EXPECT_TRUE(std::any_of(paints.begin(), paints.end(), [&](const Paint& p) {
                         return p.slot == marker.slot && Inside(p.corners, Centre(marker.field));
                     })) << "frame " << frame.index << ", marker " << m;
                 }
             });
        ResetSettings();
        Settings().steady = On;
    }
}

}  // namespace
}  // namespace ostrevim
