#pragma once

#include "steady/paint.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace ostrevim {

// Where a marker painted on `corners` in the previous grey picture lies in
// this one, followed by optical flow: pyramidal Lucas-Kanade on features of
// the marker and the paper around it, checked by flowing back, and a
// homography by RANSAC from the points that agree, applied to the corners.
// Nothing when the flow fails (too few points agree) or the quad it gives is
// no longer plausible (folded, grown or shrunk by more than a third, or not
// wholly inside the picture).
// Features are taken only where nothing lay in front of the marker in the
// previous picture: not where `hidden` (CV_8U over the region `hiddenAt`) is set,
// nor within a flow window of the paper of the markers matched there
// (`others`): a sheet slid over this one moves on its own.
// The quad grown about its centre to take in the paper around it: where the
// flow picks its features.
std::vector<cv::Point2f> PaperOf(const QuadCorners& corners);

std::optional<QuadCorners> FollowMarker(const cv::Mat& previousGrey, const cv::Mat& grey, const QuadCorners& corners,
                                        const cv::Mat& hidden = cv::Mat(), cv::Rect hiddenAt = cv::Rect(),
                                        const std::vector<QuadCorners>& others = {});

}  // namespace ostrevim
