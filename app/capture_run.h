#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <functional>
#include <optional>
#include <string>

namespace ostrevim {

constexpr const char* kCaptureFailedMessage = "No se ha podido crear el capturador.";
constexpr int kAnyCamera = -1;
constexpr int kKeyWaitMs = 1;

// What a run needs from the window that starts it.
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
};

// Index -1 first; when that backend takes -1 for no camera, every camera
// device in turn, so the first camera that opens is the one used.
cv::VideoCapture OpenAnyCamera();

// A capture on a video file, opened or not.
cv::VideoCapture OpenVideoFile(const std::string& path);

// One run: opens the source of the current source choice (asked once), then
// grab, process, grab, wait for a key, until there is no frame, a key is
// pressed in a view window or the window asks to stop; releases the source.
void RunCapture(const RunHooks& hooks);

}  // namespace ostrevim
