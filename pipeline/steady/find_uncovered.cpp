#include "steady/find_uncovered.h"

#include "steady/steady_tracker.h"

namespace ostrevim {

std::optional<InFrontState> FoundUncovered(const cv::Mat& upright, const cv::Mat& grey, const QuadCorners& corners,
                                           cv::Point2f motion, const InFrontState& state, InFrontWork& work)
{
    if (state.look.empty())
        return std::nullopt;
    InFrontState afresh = state;
    // The mask of the frames it was covered in would hide what shows now.
    afresh.score.release();
    const InFront found = FindInFront(upright, grey, corners, motion, afresh, work);
    if (!found.judged || found.hidden > kMostHiddenToFindAgain || found.likeness < kLeastHeldLikeness ||
        found.contrast < kLeastHeldContrast)
        return std::nullopt;
    return afresh;
}

}  // namespace ostrevim
