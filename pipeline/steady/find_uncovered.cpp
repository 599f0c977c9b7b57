/*
 * Decides whether a covered marker shows again by measuring it once against its kept look and
 * testing that result.
 */
#include "steady/find_uncovered.h"

#include "steady/steady_tracker.h"

namespace ostrevim {

bool FoundUncovered(const cv::Mat& upright, const cv::Mat& grey, const QuadCorners& corners, cv::Point2f motion,
                    InFrontState& state, InFrontWork& work)
{
    // Without a look, `state` is left untouched.
    if (state.look.empty())
        return false;
    const InFront found = FindInFront(upright, grey, corners, motion, state, work);
    // Bounds are inclusive: 0.6 hidden passes, 0.61 fails.
    return found.judged && found.hidden <= kMostHiddenToFindAgain && found.likeness >= kLeastHeldLikeness &&
           found.contrast >= kLeastHeldContrast;
}

}  // namespace ostrevim
