#include "capture_run.h"

#include "frame_format.h"
#include "quiet_opencv_log.h"
#include "run_settings.h"

#include <opencv2/highgui.hpp>

#include <filesystem>

namespace ostrevim {
namespace {

constexpr int kCameraDeviceLimit = 64;

bool CameraDeviceExists(int index)
{
    std::error_code ignored;
    return std::filesystem::exists("/dev/video" + std::to_string(index), ignored);
}

cv::Mat GrabFrame(cv::VideoCapture& capture)
{
    cv::Mat frame;
    if (!capture.read(frame))
        frame.release();
    return frame;
}

// A key pressed in a view window between runs is still pending in the key
// wait; left there it would end the next run after its first frame.
void DiscardPendingKey() { cv::waitKey(kKeyWaitMs); }

void RunFrames(cv::VideoCapture& capture, const RunHooks& hooks)
{
    DiscardPendingKey();
    cv::Mat frame = GrabFrame(capture);
    int key = -1;
    bool stop = false;
    while (!frame.empty() && key == -1 && !stop) {
        hooks.processFrame(AsColourFrame(frame));
        frame = GrabFrame(capture);
        key = cv::waitKey(kKeyWaitMs);
        stop = hooks.serviceControls();
    }
}

}  // namespace

cv::VideoCapture OpenAnyCamera()
{
    QuietOpenCvLog quiet;
    cv::VideoCapture capture(kAnyCamera);
    for (int i = 0; i < kCameraDeviceLimit && !capture.isOpened(); ++i)
        if (CameraDeviceExists(i))
            capture.open(i);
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
    if (Settings().sourceChoice() == 0) {
        capture = OpenAnyCamera();
    } else {
        const std::optional<std::string> path = hooks.chooseVideoFile();
        if (!path)
            return;
        capture = OpenVideoFile(*path);
    }
    if (!capture.isOpened()) {
        hooks.showMessage(kCaptureFailedMessage);
        return;
    }
    RunFrames(capture, hooks);
    capture.release();
}

}  // namespace ostrevim
