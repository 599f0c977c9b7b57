#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace ostrevim {

// The local-mean window for a frame: about a thirtieth of its shorter side, odd,
// never below 15 pixels.
int LocalWindow(cv::Size frame);

// 255 where a grey pixel is above the mean of its LocalWindow neighbourhood
// less a small margin, 0 elsewhere: paper stays white in a shadow or a dim
// corner, where one fixed threshold turns it black.
cv::Mat LocalThreshold(const cv::Mat& grey);

// Each band's rows, copied and smoothed, and their local means; kept so that the next frame
// of the same size reuses them.
struct LocalThresholdWork {
    struct Band {
        cv::Mat rows, smoothed, result;
    };
    std::vector<Band> bands;
};

// LocalThreshold into binary, reusing its memory and the work's.
void LocalThreshold(const cv::Mat& grey, cv::Mat& binary, LocalThresholdWork& work);

// The same against the mean of an odd `window` pixels across.
void LocalThreshold(const cv::Mat& grey, int window, cv::Mat& binary, LocalThresholdWork& work);

}  // namespace ostrevim
