#include "capture_run.h"

#include "frame_format.h"
#include "markers/marker_set.h"
#include "quiet_opencv_log.h"
#include "run_settings.h"
#include "source_problem.h"

#include <opencv2/highgui.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace ostrevim {
namespace {

constexpr int kCameraDeviceLimit = 64;
constexpr double kLargestFrameRate = 1000.0;

bool CameraDeviceExists(int index)
{
    std::error_code ignored;
    return std::filesystem::exists("/dev/video" + std::to_string(index), ignored);
}

// Into the previous frame's memory, which the capture reuses while the size stays.
void GrabFrame(cv::VideoCapture& capture, cv::Mat& frame)
{
    if (!capture.read(frame))
        frame.release();
}

// A key pressed in a view window between runs is still pending in the key
// wait; left there it would end the next run after its first frame.
void DiscardPendingKey() { cv::waitKey(kKeyWaitMs); }

// Frames of a video file as its header gives them; 0 when it does not say.
int FrameCount(cv::VideoCapture& capture)
{
    const double count = capture.get(cv::CAP_PROP_FRAME_COUNT);
    return std::isfinite(count) && count >= 1 && count < 1e9 ? static_cast<int>(count) : 0;
}

// Frames per second as the source gives them; 0 when it does not say or
// says what no source has.
double FrameRate(cv::VideoCapture& capture)
{
    const double rate = capture.get(cv::CAP_PROP_FPS);
    return std::isfinite(rate) && rate > 0.0 && rate <= kLargestFrameRate ? rate : 0.0;
}

RunEnd RunFrames(cv::VideoCapture& capture, const RunHooks& hooks, RunProgress& progress)
{
    DiscardPendingKey();
    const bool camera = progress.camera;
    progress.frameCount = camera ? 0 : FrameCount(capture);
    progress.frameRate = FrameRate(capture);
    FramePacer pacer(camera ? 0.0 : progress.frameRate);
    if (hooks.runStarted)
        hooks.runStarted(progress);
    const auto waitKey = hooks.waitKey ? hooks.waitKey : [](int ms) { return cv::waitKey(ms); };
    cv::Mat frame;
    GrabFrame(capture, frame);
    const FramePacer::Clock::time_point runStarted = FramePacer::Clock::now();
    int key = -1;
    bool stop = false;
    while (!frame.empty() && key == -1 && !stop) {
        if (FrameTooLarge(frame)) {
            progress.refusedSize = frame.size();
            return RunEnd::FrameTooLarge;
        }
        const FramePacer::Clock::time_point started = FramePacer::Clock::now();
        const cv::Mat colour = AsColourFrame(frame);
        // Moving replacements follow the source's time: a file's frame time,
        // a camera's clock.
        ShowReplacementsAt(camera ? std::chrono::duration<double>(started - runStarted).count()
                                  : progress.framesProcessed / (progress.frameRate > 0.0 ? progress.frameRate : 30.0));
        hooks.processFrame(colour);
        ++progress.framesProcessed;
        progress.frameSize = colour.size();
        if (hooks.frameDone)
            hooks.frameDone(progress);
        GrabFrame(capture, frame);
        const bool paced = !camera && hooks.realTime && hooks.realTime();
        key = waitKey(pacer.KeyWait(paced, started, FramePacer::Clock::now()));
        stop = hooks.serviceControls();
    }
    return frame.empty() ? RunEnd::SourceDry : RunEnd::Stopped;
}

}  // namespace

FramePacer::FramePacer(double framesPerSecond)
{
    // Rates beyond a thousand frames a second are no rate a file really has.
    if (std::isfinite(framesPerSecond) && framesPerSecond > 0.0 && framesPerSecond <= 1000.0)
        period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
}

int FramePacer::KeyWait(bool paced, Clock::time_point started, Clock::time_point now)
{
    if (!paced || period_ == Clock::duration::zero()) {
        due_.reset();
        return kKeyWaitMs;
    }
    due_ = std::max(due_ ? *due_ + period_ : started + period_, now);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due_ - now).count();
    return std::max<int>(kKeyWaitMs, static_cast<int>(left));
}

cv::VideoCapture OpenAnyCamera()
{
    QuietOpenCvLog quiet;
    cv::VideoCapture capture(kAnyCamera);
    for (int i = 0; i < kCameraDeviceLimit && !capture.isOpened(); ++i)
        if (CameraDeviceExists(i))
            capture.open(i);
    return capture;
}

cv::VideoCapture OpenCamera(const CameraRequest& request)
{
    cv::VideoCapture capture;
    if (request.index == kAnyCamera) {
        capture = OpenAnyCamera();
    } else {
        QuietOpenCvLog quiet;
        capture.open(request.index);
    }
    if (capture.isOpened() && !request.size.empty()) {
        capture.set(cv::CAP_PROP_FRAME_WIDTH, request.size.width);
        capture.set(cv::CAP_PROP_FRAME_HEIGHT, request.size.height);
    }
    return capture;
}

cv::VideoCapture OpenVideoFile(const std::string& path)
{
    QuietOpenCvLog quiet;
    // FFmpeg alone: after it fails on a file (empty, not a video) the GStreamer
    // backend's own attempt keeps the file and its pipeline open for good.
    return cv::VideoCapture(path, cv::CAP_FFMPEG);
}

void RunCapture(const RunHooks& hooks)
{
    cv::VideoCapture capture;
    const bool camera = Settings().sourceChoice() == 0;
    std::optional<std::string> path;
    if (camera) {
        capture = OpenCamera(hooks.camera);
    } else {
        path = hooks.chooseVideoFile();
        if (!path)
            return;
        capture = OpenVideoFile(*path);
    }
    if (!capture.isOpened()) {
        if (hooks.sourceFailed) {
            const SourceProblem problem =
                camera ? CameraProblem(hooks.camera) : SourceProblem{*path, VideoFileProblem(*path)};
            hooks.sourceFailed(problem.source, problem.reason);
        }
        hooks.showMessage(kCaptureFailedMessage);
        return;
    }
    RunProgress progress;
    progress.camera = camera;
    const RunEnd end = RunFrames(capture, hooks, progress);
    capture.release();
    if (hooks.runEnded)
        hooks.runEnded(progress, end);
}

}  // namespace ostrevim
