#include "frame_driver.h"

#include "frame_format.h"
#include "adaptive/local_threshold.h"
#include "run_settings.h"
#include "steady/paint_at_corners.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <utility>

namespace ostrevim {
namespace {

// The adaptive mode also takes squares seen more steeply (about 26 to 154
// degrees at the tested corners): the match still decides what they show.
constexpr double kAdaptiveCornerCosine = 0.9;
// Motion smears a corner into a short bevel; a looser approximation still
// sees four corners there.
constexpr double kAdaptiveApproxAccuracy = 0.03;
// Squares down to about 11 px a side: the fields and borders of markers
// printed 16 px wide, tilted. Their own stages judge them (small_markers).
constexpr double kAdaptiveLeastArea = 120.0;

using ViewHook = void (*)(bool (*viewSwitch)(), const char* title, const cv::Mat& picture);

void ShowIfOn(bool (*viewSwitch)(), const char* title, const cv::Mat& picture)
{
    if (!viewSwitch())
        return;
    cv::namedWindow(title, cv::WINDOW_NORMAL);  // a no-op when open already
    cv::imshow(title, picture);
}

// An empty frame, or one too large to take, leaves an empty outcome; its kept
// memory stays for later frames.
bool FindMarkers(const cv::Mat& frame, bool adaptive, FrameOutcome& out, ViewHook show)
{
    out.squares.clear();
    out.matches.clear();
    out.paints.clear();
    out.fresh.reset();
    const cv::Mat colour = FrameTooLarge(frame) ? cv::Mat() : AsColourFrame(frame);
    if (colour.empty()) {
        out.upright.release();
        out.grey.release();
        out.binary.release();
        out.result.release();
        return false;
    }
    const RunSettings& settings = Settings();
    UprightCopy(colour, out.upright);
    if (show) show(settings.showInput, kInputView, out.upright);
    ToGrey(out.upright, out.grey);
    if (show) show(settings.showGrey, kGreyView, out.grey);
    // Both looks of the adaptive mode threshold the same source.
    const cv::Mat& source = adaptive ? ThresholdSource(out.grey, out.thresholdWork.smoothed) : out.grey;
    if (adaptive)
        LocalThresholdOfSource(source, LocalWindow(out.grey.size()), out.binary, out.thresholdWork);
    else
        Binarise(out.grey, kBinaryThreshold, out.binary);
    if (show) show(settings.showBinary, kBinaryView, out.binary);
    out.squares = adaptive ? FindSquares(out.binary, kAdaptiveCornerCosine, kAdaptiveApproxAccuracy,
                                         kAdaptiveLeastArea, out.outlines)
                           : FindSquares(out.binary);
    out.matches = adaptive ? AdaptiveMatchesOf(out.grey, source, out.squares, out.secondLookWork)
                           : MatchesOf(out.upright, out.squares);
    return true;
}

void RunFrame(const cv::Mat& frame, FrameOutcome& out, ViewHook show, SteadyTracker* steady)
{
    const RunSettings& settings = Settings();
    if (!FindMarkers(frame, settings.adaptive(), out, show))  // the mode asked once: the whole frame follows it
        return;
    PaintFoundMarkers(out, steady);
    if (show) show(settings.showResult, kResultView, out.result);
}

}  // namespace

bool FindFrameMarkers(const cv::Mat& frame, bool adaptive, FrameOutcome& out)
{
    return FindMarkers(frame, adaptive, out, nullptr);
}

bool DecidePaints(FrameOutcome& out, SteadyTracker* steady)
{
    if (out.upright.empty())
        return false;
    const bool steadyOn = steady && Settings().steady();
    if (steady && !steadyOn)
        ClearTracker(*steady);  // ticked again later, it starts afresh
    if (!steadyOn)
        out.paints = PaintsOfMatches(out.squares, out.matches);
    else if (out.fresh)  // its first step worked out ahead
        out.paints = SteadyPaints(*steady, out.upright, out.grey, out.squares, out.matches, std::move(*out.fresh));
    else
        out.paints = SteadyPaints(*steady, out.upright, out.grey, out.squares, out.matches);
    out.fresh.reset();
    return steadyOn;
}

void FindFreshPaints(FrameOutcome& out)
{
    if (out.upright.empty())
        return;
    // One paint after another: the frames beside this one keep the other cores.
    out.fresh = FreshPaintsOf(out.grey, out.squares, out.matches, false);
}

void PaintResult(FrameOutcome& out, bool steadyPaints)
{
    if (out.upright.empty())
        return;
    if (steadyPaints)
        PaintAtCorners(out.upright, out.paints, out.result);
    else
        PaintMatches(out.upright, out.squares, out.matches, out.result);
}

void PaintFoundMarkers(FrameOutcome& out, SteadyTracker* steady) { PaintResult(out, DecidePaints(out, steady)); }

cv::Mat UprightCopy(const cv::Mat& image) { return image.clone(); }

void UprightCopy(const cv::Mat& image, cv::Mat& copy) { image.copyTo(copy); }

cv::Mat ToGrey(const cv::Mat& image)
{
    cv::Mat grey;
    ToGrey(image, grey);
    return grey;
}

void ToGrey(const cv::Mat& image, cv::Mat& grey)
{
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);  // never reordered, whatever the first channel holds
}

cv::Mat Binarise(const cv::Mat& image, int threshold)
{
    cv::Mat binary;
    Binarise(image, threshold, binary);
    return binary;
}

void Binarise(const cv::Mat& image, int threshold, cv::Mat& binary)
{
    cv::threshold(image, binary, static_cast<double>(threshold), 255.0, cv::THRESH_BINARY);
}

FrameOutcome ComposeFrame(const cv::Mat& frame, SteadyTracker* steady)
{
    FrameOutcome out;
    RunFrame(frame, out, nullptr, steady);
    return out;
}

void ComposeFrame(const cv::Mat& frame, FrameOutcome& out, SteadyTracker* steady)
{
    RunFrame(frame, out, nullptr, steady);
}

void ProcessFrame(const cv::Mat& frame, SteadyTracker* steady)
{
    FrameOutcome out;
    RunFrame(frame, out, ShowIfOn, steady);
}

void ProcessFrame(const cv::Mat& frame, FrameOutcome& out, SteadyTracker* steady)
{
    RunFrame(frame, out, ShowIfOn, steady);
}

std::vector<SquareMatch> ProcessFrameMatches(const cv::Mat& frame)
{
    FrameOutcome out;
    RunFrame(frame, out, ShowIfOn, nullptr);
    return out.matches;
}

FrameOutcome ProcessFrameOutcome(const cv::Mat& frame, SteadyTracker* steady)
{
    FrameOutcome out;
    RunFrame(frame, out, ShowIfOn, steady);
    return out;
}

std::vector<Paint> ProcessFramePaints(const cv::Mat& frame, SteadyTracker* steady)
{
    return ProcessFrameOutcome(frame, steady).paints;
}

}  // namespace ostrevim
