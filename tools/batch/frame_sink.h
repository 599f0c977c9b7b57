#pragma once

#include "media_paths.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <optional>
#include <string>

namespace ostrevim {

// Where the result frames go: a video, one image, or an image sequence.
struct FrameSink {
    MediaKind kind = MediaKind::Video;
    std::string path;
    std::optional<SequencePattern> pattern;  // sequence
    cv::VideoWriter writer;                  // video
    cv::Size frameSize;                      // video: every frame has the first one's size
    long written = 0;
    std::optional<std::string> preparedFolder;  // sequence: the folder last made ready
};

// Opens path for frames of the given size and rate, making missing folders;
// on failure returns false with the reason in *problem.
bool OpenFrameSink(const std::string& path, cv::Size size, double frameRate, FrameSink& sink, std::string* problem);

// Appends one frame; false with the reason in *problem when it cannot be
// written (a video frame of another size than the first among them).
bool WriteFrame(FrameSink& sink, const cv::Mat& frame, std::string* problem);

// Finishes the file (flushes and closes a video).
void CloseFrameSink(FrameSink& sink);

}  // namespace ostrevim
