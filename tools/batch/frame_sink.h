#pragma once

#include "media_paths.h"
#include "video_file_writer.h"

#include <opencv2/core.hpp>
#include <memory>
#include <optional>
#include <string>

namespace ostrevim {

// Where the result frames go: a video, one image, or an image sequence.
struct FrameSink {
    MediaKind kind = MediaKind::Video;
    std::string path;
    std::optional<SequencePattern> pattern;  // sequence
    std::unique_ptr<VideoFileWriter> writer; // video, encoded beside the run
    cv::Size frameSize;                      // video: every frame has the first one's size
    long written = 0;
    std::optional<std::string> preparedFolder;  // sequence: the folder last made ready
};

// Opens path for frames of the given size and rate, making missing folders;
// a video at the given quality on its format's scale (-1: ffmpeg's default).
// On failure returns false with the reason in *problem.
bool OpenFrameSink(const std::string& path, cv::Size size, double frameRate, int quality, FrameSink& sink,
                   std::string* problem);

// Appends one frame; false with the reason in *problem when it cannot be
// written (a video frame of another size than the first among them). A video
// frame is encoded later: a failure shows at a later frame or at the close.
bool WriteFrame(FrameSink& sink, const cv::Mat& frame, std::string* problem);

// Finishes the file (encodes what is queued and closes a video); false with
// the reason in *problem when that fails.
bool CloseFrameSink(FrameSink& sink, std::string* problem);

}  // namespace ostrevim
