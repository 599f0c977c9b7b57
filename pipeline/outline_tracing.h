#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// The outlines of a binary picture (nonzero = object), outer and hole
// boundaries alike: the same points as
// cv::findContours(binary, outlines, RETR_LIST, CHAIN_APPROX_SIMPLE), kept in
// one run of points instead of a vector each, in the order they were traced
// (cv::findContours lists them last traced first). Kept from frame to frame,
// its memory is reused while the frame size stays.
struct Outlines {
    std::vector<cv::Point> points;
    std::vector<int> starts;  // outline k's points begin at starts[k]; the last ends at points.size()
    cv::Mat marks;            // the picture framed by a pixel of background, marked as traced

    size_t Count() const { return starts.size(); }
    // Outline k's points, a view of `points`: valid until the next tracing.
    cv::Mat Outline(size_t k) const;
};

// Traces every outline of the binary picture into `outlines`.
void TraceOutlines(const cv::Mat& binary, Outlines& outlines);

}  // namespace ostrevim
