#pragma once

#include "steady/in_front.h"

#include <opencv2/core.hpp>

namespace ostrevim {

// A marker let go while something covered most of its field is found again
// once at most this share of it is hidden: half of it shows, give or take the
// mask's blurred edge (it hides a little more than lies in front). Below the
// share a held marker may have hidden, so that one judged only just is not
// found and let go frame after frame.
constexpr double kMostHiddenToFindAgain = 0.6;

// Whether a marker let go while covered is back in view about `corners`
// (where the desk's motion has carried it): what lies in front of it found
// against its kept look, its mask followed on in `state` frame by frame while
// it is looked for (so that it is judged as a held marker is), with at most
// kMostHiddenToFindAgain of it hidden and the part that shows looking like
// the marker at the contrast it had, as a held marker must.
bool FoundUncovered(const cv::Mat& upright, const cv::Mat& grey, const QuadCorners& corners, cv::Point2f motion,
                    InFrontState& state, InFrontWork& work);

}  // namespace ostrevim
