#pragma once

#include "steady/paint.h"

namespace ostrevim {

// A One-Euro filter over a marker's four corners: a low pass whose cut-off
// rises with the corners' speed, so a still marker is held still and a
// moving one followed closely. One speed for the whole marker (its fastest
// corner), so the quad keeps its shape.
struct CornerFilter {
    bool primed = false;
    QuadCorners value{};                        // the filtered corners, as last given
    std::array<cv::Point2d, 4> velocity{};  // filtered, pixels per second
};

// Cut-off at rest, how fast it rises with speed beyond the speed a still
// marker's corners seem to have (their noise: sub-pixel corners wander by
// about 0.06 px from frame to frame on a dim webcam's picture), and the
// cut-off of the speed estimate itself. At rest the filter takes the wander
// to about half; a marker moving a tenth of a pixel per frame already lifts
// the cut-off past 10 Hz, so a hand's shake is followed within a fraction
// of a frame.
constexpr double kRestCutoffHz = 0.5;
constexpr double kRestSpeed = 2.0;        // pixels per second
constexpr double kCutoffPerSpeed = 10.0;  // Hz per pixel per second
constexpr double kSpeedCutoffHz = 1.0;

// The next filtered corners for the raw ones seen a frame after the last.
// An unprimed filter starts at the raw corners.
QuadCorners FilterCorners(CornerFilter& filter, const QuadCorners& raw, double frameRate);

// Forgets the past: the next corners are taken as they come.
void ResetFilter(CornerFilter& filter);

}  // namespace ostrevim
