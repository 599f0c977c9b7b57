#pragma once

// Where edges may not be sought about a marker: what has colour in the frame.

#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// The frame region about a marker where edges are sought: the marker with
// its border and some paper.
cv::Rect RegionAbout(const TrackedMarker& marker, cv::Size frame);

// Where edges may not be sought about a marker: what has colour in this
// frame beyond the paper's own, grown a little (CV_8U, 255 there), over the
// region `at` (RegionAbout); empty where the region is.
void NotToSeek(const cv::Mat& upright, const TrackedMarker& marker, cv::Mat& mask, cv::Rect& at);

// The same mask worked out only within each of `wanted` (region pixels,
// inside the region): there, what NotToSeek gives; elsewhere, anything. For
// a marker with a tint (its look kept): without one, the paper's own colour
// is taken over the whole region.
void MaskWithin(const cv::Mat& upright, const TrackedMarker& marker, cv::Rect at, const std::vector<cv::Rect>& wanted,
                cv::Mat& mask);

}  // namespace ostrevim
