#pragma once

#include "video_file_writer.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace ostrevim {

// Frames per second of a recording whose source gives no rate.
constexpr double kRecordingFallbackRate = 30.0;

// The result view of one run being written to a video (--record FILE).
struct Recording {
    std::string path;
    std::unique_ptr<VideoFileWriter> writer;  // closed when the recording goes, however the run ended
    int frames = 0;
};

// Whether a --record file name has an extension a recording can be written
// in: .avi (Motion-JPEG), .mp4 (H.264) or .mkv (lossless FFV1).
bool RecordableName(const std::string& path);

// The file of recording number n (from 1): the name asked for itself, then
// the same with -n before the extension ("out.avi", "out-2.avi", ...).
std::string RecordingPath(const std::string& requested, int number);

// Opens path (its folders made) for pictures of the given size at the
// source's frame rate (kRecordingFallbackRate when 0). False with the reason
// in *problem, in the window's language, when it cannot be written.
bool StartRecording(Recording& recording, const std::string& path, cv::Size size, double frameRate,
                    std::string* problem);

// Appends one picture; it is encoded beside the run.
void RecordFrame(Recording& recording, const cv::Mat& picture);

// Finishes the file. A picture that could not be written is named on
// standard error.
void StopRecording(Recording& recording);

}  // namespace ostrevim
