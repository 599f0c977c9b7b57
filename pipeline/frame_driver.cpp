#include "frame_driver.h"

#include "frame_format.h"
#include "adaptive/local_threshold.h"
#include "run_settings.h"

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

// An empty frame, or one too large to take, leaves an empty outcome; its kept
// memory stays for later frames.
void RunFrame(const cv::Mat& frame, FrameOutcome& out, ViewHook show)
{
    out.squares.clear();
    out.matches.clear();
    const cv::Mat colour = FrameTooLarge(frame) ? cv::Mat() : AsColourFrame(frame);
    if (colour.empty()) {
        out.upright.release();
        out.grey.release();
        out.binary.release();
        out.result.release();
        return;
    }
    const RunSettings& settings = Settings();
    const bool adaptive = settings.adaptive();  // once, so the whole frame follows one mode
    UprightCopy(colour, out.upright);
    if (show) show(settings.showInput, kInputView, out.upright);
    ToGrey(out.upright, out.grey);
    if (show) show(settings.showGrey, kGreyView, out.grey);
    if (adaptive)
        LocalThreshold(out.grey, out.binary, out.thresholdWork);
    else
        Binarise(out.grey, kBinaryThreshold, out.binary);
    if (show) show(settings.showBinary, kBinaryView, out.binary);
    out.squares = FindSquares(out.binary, adaptive ? kAdaptiveCornerCosine : kMaxCornerCosine,
                              adaptive ? kAdaptiveApproxAccuracy : kApproxAccuracy);
    if (adaptive)
        ComposeAdaptiveResult(out.upright, out.grey, out.squares, out.result, &out.matches);
    else
        ComposeResult(out.upright, out.squares, out.result, &out.matches);
    if (show) show(settings.showResult, kResultView, out.result);
}

}  // namespace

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

FrameOutcome ComposeFrame(const cv::Mat& frame)
{
    FrameOutcome out;
    RunFrame(frame, out, nullptr);
    return out;
}

void ComposeFrame(const cv::Mat& frame, FrameOutcome& out) { RunFrame(frame, out, nullptr); }

void ProcessFrame(const cv::Mat& frame)
{
    FrameOutcome out;
    RunFrame(frame, out, ShowIfOn);
}

void ProcessFrame(const cv::Mat& frame, FrameOutcome& out) { RunFrame(frame, out, ShowIfOn); }

std::vector<SquareMatch> ProcessFrameMatches(const cv::Mat& frame)
{
    FrameOutcome out;
    RunFrame(frame, out, ShowIfOn);
    return out.matches;
}

FrameOutcome ProcessFrameOutcome(const cv::Mat& frame)
{
    FrameOutcome out;
    RunFrame(frame, out, ShowIfOn);
    return out;
}

}  // namespace ostrevim
