#pragma once

// Picking the features the flow follows.

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// What cv::goodFeaturesToTrack(picture, ..., mask, blockSize) gives, mask
// being `outline` (a convex polygon, picture coordinates) filled into a
// picture-sized mask: the same points in the same order. Corner strengths are
// worked out only over the outline's box and a few pixels around it, not over
// the whole picture; `picture` may be a view into a larger frame, as it is in
// the flow. With `mask` (picture-sized, 8-bit, zero outside the outline), the
// same as cv::goodFeaturesToTrack under that mask instead.
std::vector<cv::Point2f> FeaturesInside(const cv::Mat& picture, const std::vector<cv::Point>& outline, int most,
                                        double quality, double minDistance, int blockSize,
                                        const cv::Mat& mask = cv::Mat());

}  // namespace ostrevim
