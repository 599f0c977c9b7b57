#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

namespace ostrevim {

// Every outline of the binary picture (any non-zero pixel is white) that
// cv::findContours gives with RETR_LIST and CHAIN_APPROX_SIMPLE, the same
// points in the same order, handed to `use` one at a time; the points are
// valid during the call only. OpenCV's own tracing, without building a
// vector of every outline first: at a fine threshold a frame has thousands
// of specks, and that copy cost as much as the tracing.
void ForEachOutline(const cv::Mat& binary, const std::function<void(const std::vector<cv::Point>&)>& use);

}  // namespace ostrevim
