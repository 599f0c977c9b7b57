#pragma once

#include <opencv2/core.hpp>

#include <functional>

namespace ostrevim {

// Runs body over the range's indices on the machine's threads, one index a
// piece of work, as cv::parallel_for_ does, whatever other threads are
// running parallel loops: cv::parallel_for_ runs one caller's loop in
// parallel at a time, and any other caller's on that caller's thread alone.
// In the batch tool the finding threads nearly always held it, so the steady
// stage, which sets a run's pace frame after frame, worked on its markers
// one after another. In a task arena of its own, ahead of OpenCV's: waiting
// on its markers, the caller takes up no other thread's work. On the
// caller's thread alone where OpenCV is set to one thread.
void InParallel(const cv::Range& range, const std::function<void(const cv::Range&)>& body);

}  // namespace ostrevim
