#pragma once

#include "marker_matcher.h"
#include "square_finder.h"
#include "steady/corner_filter.h"
#include "steady/in_front.h"
#include "steady/fresh_paints.h"
#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace ostrevim {

// Frames per second assumed where the source does not say.
constexpr double kAssumedFrameRate = 30.0;
// A marker lost by the flow may still be looked for by its look while it
// was last matched this long ago.
constexpr double kMostHoldSeconds = 0.5;
// A marker no longer matched is painted where the flow takes it while the
// picture bears it out: its visible field still looks like it (normalised
// correlation with its look), at this share of its contrast, with at most
// this share of the field hidden.
constexpr double kLeastHeldLikeness = 0.75;
constexpr double kLeastHeldContrast = 0.55;
constexpr double kMostHeldHidden = 0.75;
// A matched marker's look is kept from frames where at most this share of
// its field is hidden.
constexpr double kMostHiddenForLook = 0.01;
// ... and moving at most this many pixels a frame: not smeared.
constexpr double kMostMotionForLook = 2.0;

// A marker that has left the picture is carried by the desk's motion for up
// to this long, to be painted again as soon as it is back.
constexpr double kMostAwaySeconds = 5.0;
// A marker the flow loses in the picture is looked for by its look for at
// most this long (and no longer than it could have been held).
constexpr double kMostLookSeconds = 0.3;
// How alike a marker carried back into the picture must look to how it
// looked when last matched (normalised correlation) to be painted there.
constexpr double kLeastLikeness = 0.8;

// A marker painted in the last frame.
struct TrackedMarker {
    int id = 0;  // the same while it is painted frame after frame
    int slot = 0;
    QuadCorners corners{};   // as painted
    QuadCorners whole{};     // as last painted with all four sides borne out
    bool seenWhole = false;
    CornerFilter filter;
    int heldFrames = 0;  // painted by following it since it was last matched
    cv::Mat appearance;  // its look when last matched (TakeAppearance)
    InFrontState inFront;
    double hidden = 0.0;  // share of its field hidden in this frame
    cv::Mat showFrame;    // where the frame shows through its paint (see Paint), kept for the flow
    cv::Rect showAt;
    int paint = -1;       // in this frame: its paint among the matched ones; -1 held
    cv::Point2f carried;  // carried back into the picture in this frame: the desk's motion in it
};

// A tracked marker as it lay at some frame.
struct AnchorMarker {
    int id = 0;
    QuadCorners corners{};
};

// A marker that has left the picture, carried along with the markers still
// in view: where the anchors lie now against where they lay then takes its
// corners then to where it lies now. Carried from the anchors rather than
// frame by frame, so that the small errors of each frame do not add up.
struct AwayMarker {
    int slot = 0;
    QuadCorners corners{};        // where it lies now, in or out of the picture
    cv::Point2f motion;           // how far it moved in the last frame
    cv::Mat appearance;           // its look when last matched
    InFrontState inFront;         // its field's look, to check it against once found
    int frames = 0;               // since it was lost
    int heldWhenLost = 0;         // frames it had been held by the flow then
    bool wentOut = false;         // it has been out of the picture
    bool covered = false;         // lost or let go with something in front of it (FoundUncovered)
    int framesInView = 0;         // in the picture but not borne out by it
    QuadCorners anchorCorners{};  // where it lay when the anchors were taken
    std::vector<AnchorMarker> anchors;
};

// What the steady mode keeps from one frame to the next. Owned by the caller
// (one per run); a fresh one starts tracking from the next frame.
struct SteadyTracker {
    double frameRate = kAssumedFrameRate;  // of the source, where known
    cv::Mat previousGrey;                  // kept only while a marker is tracked
    std::vector<TrackedMarker> markers;
    std::vector<AwayMarker> away;
    int nextId = 0;
    std::vector<InFrontWork> inFrontWork;  // one per marker, so that markers are worked on in parallel
    InFrontWork uncoveredWork;             // for the covered markers looked for again
};

// Where the flow takes a tracked marker in this frame, once worked out.
struct FollowedMarker {
    bool known = false;
    std::optional<QuadCorners> corners;
};

// One frame's way through the steady mode, each stage adding to what the
// last one left.
struct SteadyFrame {
    std::vector<Paint> matched;       // this frame's matches, one paint per marker, refined
    std::vector<bool> edgesBorneOut;  // for each matched paint
    std::vector<int> paintOf;         // for each tracked marker, its matched paint or -1
    std::vector<FollowedMarker> followed;  // for each tracked marker (FollowedFromLast)
    std::vector<TrackedMarker> next;  // the markers painted in this frame
    std::vector<AwayMarker> leaving;  // lost by the flow in this frame
};

// Frames in so many seconds at the tracker's rate, at least one.
int SecondsAsFrames(const SteadyTracker& tracker, double seconds);

// A tracker for a source of the given frame rate (the assumed one when it is
// not a usable rate).
SteadyTracker MakeSteadyTracker(double frameRate);

// Forgets every marker; the frame rate stays.
void ClearTracker(SteadyTracker& tracker);

// Frames for which a marker may be held: kMostHoldSeconds at the tracker's rate.
int MostHeldFrames(const SteadyTracker& tracker);

// The marker of this id as it was painted in the last frame; nothing for one
// not painted then.
const TrackedMarker* LastFrameOf(const SteadyTracker& tracker, int id);

// The steady mode's paints for one frame, a straight path of stages: the
// matches paired with the markers (PairMatches: one paint per marker, refined
// and filtered); the lost ones followed by flow (FollowLost) or carried by the
// desk's motion and found by their look (CarryAway); those the picture does
// not bear out whole placed on the edges that show (PlacePartlyHidden); what
// is held checked against its look and what lies in front of every marker
// found (CheckInFront); then the paints, held ones beneath the matched ones
// (SteadyPaintsOf). The tracker moves on to this frame. `upright` is the
// colour frame (its colour tells a hand from the paper).
std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                                const SquareList& squares, const std::vector<SquareMatch>& matches);

// The same with the matches' fresh paints worked out already (FreshPaintsOf
// of this grey picture, squares and matches).
std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                                const SquareList& squares, const std::vector<SquareMatch>& matches,
                                FreshPaints fresh);

// The same for a grey picture alone: nothing in front is told by its colour.
std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                                const std::vector<SquareMatch>& matches);

}  // namespace ostrevim
