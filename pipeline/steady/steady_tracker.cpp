/*
 * Takes one frame at a time through the steady mode's stages and keeps what the next frame needs.
 * Each call starts an empty SteadyFrame, which the stages fill in a fixed order; its `next`
 * markers then replace the tracker's. Since the stages work from the last frame's markers and grey
 * picture, frames must be passed in the order they were taken.
 */
#include "steady/steady_tracker.h"

#include "steady/carry_away.h"
#include "steady/check_in_front.h"
#include "steady/follow_lost.h"
#include "steady/hold_with_desk.h"
#include "steady/keep_appearance.h"
#include "steady/pair_matches.h"
#include "steady/place_partly_hidden.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrevim {

SteadyTracker MakeSteadyTracker(double frameRate)
{
    SteadyTracker tracker;
    // NaN, infinity or a rate outside 1 to 1000 leaves kAssumedFrameRate in place.
    if (std::isfinite(frameRate) && frameRate >= 1.0 && frameRate <= 1000.0)
        tracker.frameRate = frameRate;
    return tracker;
}

void ClearTracker(SteadyTracker& tracker)
{
    // nextId is not reset here.
    tracker.markers.clear();
    tracker.away.clear();
    tracker.previousGrey.release();
}

int SecondsAsFrames(const SteadyTracker& tracker, double seconds)
{
    // At 30 frames a second 0.5 s gives 15 frames; 0.01 s rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(seconds * tracker.frameRate)));
}

int MostHeldFrames(const SteadyTracker& tracker) { return SecondsAsFrames(tracker, kMostHoldSeconds); }

// The pointer goes into tracker.markers, so it must not be kept past the next SteadyPaints or
// ClearTracker.
const TrackedMarker* LastFrameOf(const SteadyTracker& tracker, int id)
{
    for (const TrackedMarker& marker : tracker.markers)
        if (marker.id == id)
            return &marker;
    return nullptr;
}

std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                                const SquareList& squares, const std::vector<SquareMatch>& matches)
{
    return SteadyPaints(tracker, upright, grey, squares, matches, FreshPaintsOf(grey, squares, matches));
}

std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& upright, const cv::Mat& grey,
                                const SquareList& squares, const std::vector<SquareMatch>& matches,
                                FreshPaints fresh)
{
    SteadyFrame frame;
    PairMatches(tracker, grey, squares, matches, std::move(fresh), frame);
    FollowLost(tracker, grey, frame);
    CarryAway(tracker, upright, grey, frame);
    PlacePartlyHidden(tracker, upright, grey, frame);
    HoldWithDesk(tracker, grey, frame);
    CheckInFront(tracker, upright, grey, frame);
    KeepAppearance(grey, frame);
    // Read before the swap below, which leaves the last frame's markers in frame.next.
    std::vector<Paint> paints = SteadyPaintsOf(frame);

    tracker.markers.swap(frame.next);
    if (tracker.markers.empty())
        tracker.previousGrey.release();
    else
        grey.copyTo(tracker.previousGrey);
    // A deep copy, so the caller may reuse its grey buffer.
    return paints;
}

std::vector<Paint> SteadyPaints(SteadyTracker& tracker, const cv::Mat& grey, const SquareList& squares,
                                const std::vector<SquareMatch>& matches)
{
    cv::Mat colour;
    // Three equal channels, so no pixel has any colour.
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    return SteadyPaints(tracker, colour, grey, squares, matches);
}

}  // namespace ostrevim
