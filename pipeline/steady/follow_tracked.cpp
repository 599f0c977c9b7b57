/*
 * Keeps one flow result per tracked marker in frame.followed, at the same index as in
 * tracker.markers. A result is marked known even when the flow gave nothing, so a failure is not
 * worked out again. FollowTracked fills the wanted entries ahead of time, and FollowedFromLast
 * fills an entry still missing when it is asked for.
 */
#include "steady/follow_tracked.h"

#include "steady/follow_marker.h"
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>

#include <vector>

namespace ostrevim {
namespace {

void Follow(const SteadyTracker& tracker, const cv::Mat& grey, FollowedMarker& followed, size_t t)
{
    const TrackedMarker& last = tracker.markers[t];
    // The others matched in the last frame: features on their paper move with them.
    std::vector<QuadCorners> others;
    for (size_t o = 0; o < tracker.markers.size(); ++o)
        if (o != t && tracker.markers[o].paint >= 0)
            others.push_back(tracker.markers[o].corners);
    followed.corners = FollowMarker(tracker.previousGrey, grey, last.corners, last.showFrame, last.showAt, others);
    followed.known = true;
}

}  // namespace

const std::optional<QuadCorners>& FollowedFromLast(const SteadyTracker& tracker, const cv::Mat& grey,
                                                   SteadyFrame& frame, size_t t)
{
    // Assigning replaces the whole list and would break references handed out earlier; once the
    // sizes agree it is skipped.
    if (frame.followed.size() != tracker.markers.size())
        frame.followed.assign(tracker.markers.size(), FollowedMarker());
    FollowedMarker& followed = frame.followed[t];
    if (!followed.known)
        Follow(tracker, grey, followed, t);
    return followed.corners;
}

void FollowTracked(const SteadyTracker& tracker, const cv::Mat& grey, SteadyFrame& frame)
{
    if (frame.followed.size() != tracker.markers.size())
        frame.followed.assign(tracker.markers.size(), FollowedMarker());
    std::vector<int> wanted;
    for (size_t t = 0; t < tracker.markers.size(); ++t) {
        const int paint = frame.paintOf[t];
        // The paint < 0 test comes first so that -1 never indexes edgesBorneOut. With paintOf {2,
        // -1, 0} and edgesBorneOut {false, true, true}, none known yet, wanted becomes {1, 2}.
        if (!frame.followed[t].known && (paint < 0 || !frame.edgesBorneOut[paint]))
            wanted.push_back(static_cast<int>(t));
    }
    // Each marker's flow reads the two frames and its own last paint alone,
    // and is written to its own place.
    InParallel(cv::Range(0, static_cast<int>(wanted.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            Follow(tracker, grey, frame.followed[wanted[i]], wanted[i]);
    });
}

}  // namespace ostrevim
