#include "frame_driver.h"

#include "frame_format.h"
#include "local_threshold.h"
#include "run_settings.h"
#include "steady/paint_at_corners.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

namespace ostrevim {
namespace {

// The adaptive mode also takes squares seen more steeply (about 26 to 154
// degrees at the tested corners): the match still decides what they show.
constexpr double kAdaptiveCornerCosine = 0.9;
// Motion smears a corner into a short bevel; a looser approximation still
// sees four corners there.
constexpr double kAdaptiveApproxAccuracy = 0.03;

using ViewHook = void (*)(bool (*viewSwitch)(), const char* title, const cv::Mat& picture);

void ShowIfOn(bool (*viewSwitch)(), const char* title, const cv::Mat& picture)
{
    if (!viewSwitch())
        return;
    cv::namedWindow(title, cv::WINDOW_NORMAL);  // a no-op when open already
    cv::imshow(title, picture);
}

// Matched as the mode has it, then painted where the steady mode decides.
void ComposeSteadyResult(FrameOutcome& out, bool adaptive, SteadyTracker& steady)
{
    out.matches = adaptive ? AdaptiveMatchesOf(out.grey, out.squares) : MatchesOf(out.upright, out.squares);
    out.paints = SteadyPaints(steady, out.grey, out.squares, out.matches);
    out.result = PaintAtCorners(out.upright, out.paints);
}

FrameOutcome RunFrame(const cv::Mat& frame, ViewHook show, SteadyTracker* steady)
{
    FrameOutcome out;
    const cv::Mat colour = AsColourFrame(frame);
    if (colour.empty())
        return out;
    const RunSettings& settings = Settings();
    const bool adaptive = settings.adaptive();  // once, so the whole frame follows one mode
    out.upright = UprightCopy(colour);
    if (show) show(settings.showInput, kInputView, out.upright);
    out.grey = ToGrey(out.upright);
    if (show) show(settings.showGrey, kGreyView, out.grey);
    out.binary = adaptive ? LocalThreshold(out.grey) : Binarise(out.grey, kBinaryThreshold);
    if (show) show(settings.showBinary, kBinaryView, out.binary);
    out.squares = FindSquares(out.binary, adaptive ? kAdaptiveCornerCosine : kMaxCornerCosine,
                              adaptive ? kAdaptiveApproxAccuracy : kApproxAccuracy);
    const bool steadyOn = steady && settings.steady();
    if (steady && !steadyOn)
        ClearTracker(*steady);  // ticked again later, it starts afresh
    if (steadyOn) {
        ComposeSteadyResult(out, adaptive, *steady);
    } else {
        out.result = adaptive ? ComposeAdaptiveResult(out.upright, out.grey, out.squares, &out.matches)
                              : ComposeResult(out.upright, out.squares, &out.matches);
        out.paints = PaintsOfMatches(out.squares, out.matches);
    }
    if (show) show(settings.showResult, kResultView, out.result);
    return out;
}

}  // namespace

cv::Mat UprightCopy(const cv::Mat& image) { return image.clone(); }

cv::Mat ToGrey(const cv::Mat& image)
{
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);  // never reordered, whatever the first channel holds
    return grey;
}

cv::Mat Binarise(const cv::Mat& image, int threshold)
{
    cv::Mat binary;
    cv::threshold(image, binary, static_cast<double>(threshold), 255.0, cv::THRESH_BINARY);
    return binary;
}

FrameOutcome ComposeFrame(const cv::Mat& frame, SteadyTracker* steady) { return RunFrame(frame, nullptr, steady); }

void ProcessFrame(const cv::Mat& frame, SteadyTracker* steady) { RunFrame(frame, ShowIfOn, steady); }

std::vector<SquareMatch> ProcessFrameMatches(const cv::Mat& frame) { return RunFrame(frame, ShowIfOn, nullptr).matches; }

std::vector<Paint> ProcessFramePaints(const cv::Mat& frame, SteadyTracker* steady)
{
    return RunFrame(frame, ShowIfOn, steady).paints;
}

}  // namespace ostrevim
