#pragma once

#include "adaptive/local_threshold.h"
#include "result_composition.h"
#include "square_finder.h"
#include "steady/paint.h"
#include "steady/steady_tracker.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace ostrevim {

constexpr const char* kInputView = "img1 - Entrada";
constexpr const char* kGreyView = "img2 - Grises";
constexpr const char* kBinaryView = "img3 - Binarizada";
constexpr const char* kResultView = "img4 - Salida";

constexpr int kBinaryThreshold = 128;

// What one frame came to. Kept from frame to frame by a run, its pictures and
// working memory are written over in place while the frame size stays, so a
// run allocates no frame-sized memory after its first frame.
struct FrameOutcome {
    cv::Mat upright;
    cv::Mat grey;
    cv::Mat binary;
    SquareList squares;
    std::vector<SquareMatch> matches;
    std::vector<Paint> paints;  // what was painted, in painting order
    cv::Mat result;
    LocalThresholdWork thresholdWork;  // the adaptive mode's bands
    Outlines outlines;                 // and its outlines
    SecondLookWork secondLookWork;     // and its second look for small markers
    std::optional<FreshPaints> fresh;  // the steady mode's first step, when worked out ahead (FindFreshPaints)
};

// A full copy, top row first (pictures here always are, so a plain copy).
cv::Mat UprightCopy(const cv::Mat& image);
void UprightCopy(const cv::Mat& image, cv::Mat& copy);

// Grey over the channels in memory order: 0.299 c0 + 0.587 c1 + 0.114 c2.
cv::Mat ToGrey(const cv::Mat& image);
void ToGrey(const cv::Mat& image, cv::Mat& grey);

// 255 where a pixel is above threshold, 0 elsewhere.
cv::Mat Binarise(const cv::Mat& image, int threshold);
void Binarise(const cv::Mat& image, int threshold, cv::Mat& binary);

// The whole pipeline for one frame, without views. Frames that are not 8-bit
// 3-channel are converted first; an empty frame, or one the pipeline does not
// take (FrameTooLarge), gives an empty outcome. With a tracker, the steady
// mode paints while the steady setting is on (SteadyPaints); while it is off
// the tracker is cleared.
FrameOutcome ComposeFrame(const cv::Mat& frame, SteadyTracker* steady = nullptr);

// ComposeFrame into a kept outcome, reusing its memory.
void ComposeFrame(const cv::Mat& frame, FrameOutcome& out, SteadyTracker* steady = nullptr);

// ComposeFrame in two halves. The first finds the markers: the upright copy,
// grey and binary pictures, the squares and their matches, in the given mode.
// It depends on the frame alone, so several frames may be worked on side by
// side. False, with an empty outcome, where ComposeFrame gives one.
bool FindFrameMarkers(const cv::Mat& frame, bool adaptive, FrameOutcome& out);

// The steady mode's first step for the markers found (FreshPaintsOf), which
// depends on the frame alone: worked out ahead beside other frames, it is
// taken up by DecidePaints in the steady mode. Nothing for an empty outcome.
void FindFreshPaints(FrameOutcome& out);

// The second half, frame after frame in order: what is painted where (the
// steady mode's paints while its setting is on, else every match) and the
// result. Nothing for an empty outcome.
void PaintFoundMarkers(FrameOutcome& out, SteadyTracker* steady);

// PaintFoundMarkers in two steps. The paints, frame after frame in order:
// true where they are the steady mode's.
bool DecidePaints(FrameOutcome& out, SteadyTracker* steady);

// The result painted from the paints DecidePaints gave, with the
// replacements shown at the frame's time; depends on the outcome alone.
void PaintResult(FrameOutcome& out, bool steadyPaints);

// The pipeline for one frame, showing each picture in its view window when
// the view's switch is on at the moment the view is due. A frame that
// FrameTooLarge refuses shows nothing.
void ProcessFrame(const cv::Mat& frame, SteadyTracker* steady = nullptr);

// ProcessFrame, handing back what matched (the window counts it).
std::vector<SquareMatch> ProcessFrameMatches(const cv::Mat& frame);

// ProcessFrame into a kept outcome, reusing its memory.
void ProcessFrame(const cv::Mat& frame, FrameOutcome& out, SteadyTracker* steady = nullptr);

// ProcessFrame, handing back all the frame came to (the window records the result).
FrameOutcome ProcessFrameOutcome(const cv::Mat& frame, SteadyTracker* steady = nullptr);

// ProcessFrame, handing back what was painted.
std::vector<Paint> ProcessFramePaints(const cv::Mat& frame, SteadyTracker* steady);

}  // namespace ostrevim
