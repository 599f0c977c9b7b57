#pragma once

#include "marker_matcher.h"
#include "square_finder.h"
#include "steady/corner_filter.h"
#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// Frames per second assumed where the source does not say.
constexpr double kAssumedFrameRate = 30.0;
// A marker no longer matched is painted where the flow takes it for up to
// this long.
constexpr double kMostHoldSeconds = 0.5;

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
    CornerFilter filter;
    int heldFrames = 0;  // painted by following it since it was last matched
    cv::Mat appearance;  // its look when last matched (TakeAppearance)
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
    int frames = 0;               // since it was lost
    int heldWhenLost = 0;         // frames it had been held by the flow then
    bool wentOut = false;         // it has been out of the picture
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
};

// A tracker for a source of the given frame rate (the assumed one when it is
// not a usable rate).
SteadyTracker MakeSteadyTracker(double frameRate);

// Forgets every marker; the frame rate stays.
void ClearTracker(SteadyTracker& tracker);

// Frames for which a marker may be held: kMostHoldSeconds at the tracker's rate.
int MostHeldFrames(const SteadyTracker& tracker);

// The steady mode's paints for one frame: one paint per marker
// (OnePaintPerMarker), the matches' corners refined (RefineCorners; where the
// edges are refused, the flow from the marker's last paint while it stays by
// the square), each marker matched again filtered over time (FilterCorners,
// started afresh when it had been lost, or held by the flow and matched away
// from the filter's corners), and markers painted in the last frame but not
// matched now followed by flow (FollowMarker, its quad refined on the
// picture's edges where they bear it out) while that holds, after the
// matched ones. A marker the flow loses is carried by the desk's motion
// (DeskMotion) while other markers are painted, and painted where the
// picture bears out its look (FindByAppearance), unless a match is there:
// once wholly back in the picture, or, lost in it, for kMostLookSeconds
// while the flow could have held it. The tracker moves on to this frame.
std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                                const std::vector<SquareMatch>& matches);

}  // namespace ostrevim
