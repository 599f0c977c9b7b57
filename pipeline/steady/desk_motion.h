#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace ostrevim {

// How the desk moved in the picture from the last frame to this one: the
// homography taking the corners of markers painted in both frames (before[i]
// then, after[i] now) to where they are now, by RANSAC. Markers lying on one
// desk move by one homography however the camera moves; a marker that does
// not (held up in a hand) is left out. With a single marker, a turn, scale
// and shift only. Nothing without a marker in both frames, or where the
// markers disagree.
std::optional<cv::Matx33d> DeskMotion(const std::vector<QuadCorners>& before, const std::vector<QuadCorners>& after);

// The corners moved by a homography.
QuadCorners Moved(const cv::Matx33d& motion, const QuadCorners& corners);

}  // namespace ostrevim
