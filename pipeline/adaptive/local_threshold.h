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

// The smoothed picture and each band's local means; kept so that the next
// frame of the same size reuses them.
struct LocalThresholdWork {
    struct Band {
        cv::Mat mean;
    };
    std::vector<Band> bands;
    cv::Mat smoothed;  // ThresholdSource's, when the frame is smoothed
};

// LocalThreshold into binary, reusing its memory and the work's.
void LocalThreshold(const cv::Mat& grey, cv::Mat& binary, LocalThresholdWork& work);

// The same against the mean of an odd `window` pixels across.
void LocalThreshold(const cv::Mat& grey, int window, cv::Mat& binary, LocalThresholdWork& work);

// What the local means are taken over: the grey picture itself, or, from 720
// rows on, its 3 x 3 Gaussian smoothing, written into `smoothed`. Worked out
// once, it serves every window of the frame.
const cv::Mat& ThresholdSource(const cv::Mat& grey, cv::Mat& smoothed);

// LocalThreshold from a ThresholdSource already worked out.
void LocalThresholdOfSource(const cv::Mat& source, int window, cv::Mat& binary, LocalThresholdWork& work);

}  // namespace ostrevim
