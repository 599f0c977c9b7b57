#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ostrevim {

constexpr const char* kCaptureFailedMessage = "No se ha podido crear el capturador.";
constexpr int kAnyCamera = -1;
constexpr int kKeyWaitMs = 1;

// How far a run has come.
struct RunProgress {
    bool camera = false;
    double frameRate = 0.0;  // of a video file or camera as it gives it; 0 when unknown
    int framesProcessed = 0;
    int frameCount = 0;  // frames of a video file as its header gives them; 0 when unknown or a camera
    cv::Size frameSize;  // of the last frame processed
    cv::Size refusedSize;  // of the frame that ended a run as FrameTooLarge
};

// Why a run that had its source open ended.
enum class RunEnd {
    SourceDry,  // no next frame: end of the video, camera lost
    Stopped,    // a key in a view window, or the window asked
    FrameTooLarge,  // a frame wider or higher than the pipeline takes
};

// The camera a run opens when the source choice is 0.
struct CameraRequest {
    int index = kAnyCamera;  // kAnyCamera: the first camera that opens
    cv::Size size;           // asked of the camera when not empty
};

// What a run needs from the window that starts it. Only the first four are
// required.
struct RunHooks {
    // The video file the user picks; nothing when the choice is cancelled.
    std::function<std::optional<std::string>()> chooseVideoFile;
    // A modal box with one text and an OK button.
    std::function<void(const std::string& text)> showMessage;
    // Called after every key wait: lets the window handle its own input (the
    // key wait does so only once a view window exists) and answers whether
    // the window wants the run to end.
    std::function<bool()> serviceControls;
    // Everything done with one frame; always given 8-bit, 3-channel frames.
    std::function<void(const cv::Mat& frame)> processFrame;

    // Whether a video file plays at its own frame rate; asked once per frame.
    // Off when empty, and never asked for a camera.
    std::function<bool()> realTime;
    // Once the source is open, before its first frame.
    std::function<void(const RunProgress&)> runStarted;
    // After each frame is processed.
    std::function<void(const RunProgress&)> frameDone;
    // Once, when a run whose source opened is over and the source released.
    std::function<void(const RunProgress&, RunEnd)> runEnded;
    // When the source did not open, before the message box: the device or
    // file and why ("/dev/video0", "no existe").
    std::function<void(const std::string& source, const std::string& reason)> sourceFailed;
    // The key wait (cv::waitKey when empty); tests watch the waits through it.
    std::function<int(int milliseconds)> waitKey;
    CameraRequest camera;
};

// When each frame of a video played at its own rate is due. A frame that
// comes late is shown at once and the next is due a frame time after it, so
// a slow stretch is never made up by rushing.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // framesPerSecond as the file gives it; no pacing when not usable.
    explicit FramePacer(double framesPerSecond);

    // The key wait before the next frame, in milliseconds: kKeyWaitMs when
    // not paced, otherwise the time left until that frame is due, at least
    // kKeyWaitMs. started is when the frame just processed began; it sets the
    // pace when pacing (re)starts.
    int KeyWait(bool paced, Clock::time_point started, Clock::time_point now);

private:
    Clock::duration period_{};
    std::optional<Clock::time_point> due_;
};

// Index -1 first; when that backend takes -1 for no camera, every camera
// device in turn, so the first camera that opens is the one used.
cv::VideoCapture OpenAnyCamera();

// The requested camera (any camera for kAnyCamera), asked for the requested
// frame size when one is given.
cv::VideoCapture OpenCamera(const CameraRequest& request);

// A capture on a video file, opened or not.
cv::VideoCapture OpenVideoFile(const std::string& path);

// One run: opens the source of the current source choice (asked once), then
// grab, process, grab, wait for a key, until there is no frame, a key is
// pressed in a view window, the window asks to stop or a frame is too large
// to process (unprocessed); releases the source.
// The wait is 1 ms unless a video plays at its own frame rate.
void RunCapture(const RunHooks& hooks);

}  // namespace ostrevim
