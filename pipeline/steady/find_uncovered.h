#pragma once

#include "steady/in_front.h"

#include <opencv2/core.hpp>

#include <optional>

namespace ostrevim {

// A marker let go while something covered most of its field is found again
// once at most this share of it is hidden: half of it shows.
constexpr double kMostHiddenToFindAgain = 0.6;

// Whether a marker let go while covered is back in view about `corners`
// (where the desk's motion has carried it): what lies in front of it found
// afresh against its kept look (`state`, its smoothed mask of the covered
// frames left out), with at most kMostHiddenToFindAgain of it hidden and the
// part that shows looking like the marker at the contrast it had, as a held
// marker must. The state to go on with when it is; nothing when it is not.
std::optional<InFrontState> FoundUncovered(const cv::Mat& upright, const cv::Mat& grey, const QuadCorners& corners,
                                           cv::Point2f motion, const InFrontState& state, InFrontWork& work);

}  // namespace ostrevim
