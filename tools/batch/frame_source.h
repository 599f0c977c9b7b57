#pragma once

#include "media_paths.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <string>

namespace ostrevim {

// Image sequences and single images carry no frame rate; they are taken at this one.
constexpr double kDefaultFrameRate = 30.0;

// Frames from a video file, a single image or an image sequence.
struct FrameSource {
    MediaKind kind = MediaKind::Video;
    std::string path;
    cv::VideoCapture capture;  // video and sequence
    cv::Mat image;             // single image, until delivered
    double frameRate = kDefaultFrameRate;
    long frameCount = 0;       // 0 when unknown
};

// Keeps the video libraries' own console lines quiet; the tool reports
// problems itself. Call before the first video is opened.
void QuietVideoLibraries();

// Opens path; on failure returns false with the reason in *problem.
bool OpenFrameSource(const std::string& path, FrameSource& source, std::string* problem);

// The next frame; false at the end, or when a frame cannot be read (then
// *problem says why; it stays empty at a plain end).
bool ReadFrame(FrameSource& source, cv::Mat& frame, std::string* problem);

}  // namespace ostrevim
