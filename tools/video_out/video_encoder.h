#pragma once

#include "video_format.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace ostrevim {

// What a video file is opened for.
struct VideoSettings {
    std::string path;
    VideoFormat format;
    cv::Size size;
    double frameRate = 30.0;
    int quality = -1;  // the format's scale; -1: ffmpeg's default for the encoder
};

// One video file being encoded through FFmpeg's libraries, on the caller's
// thread. Destroyed unfinished, it still finishes the file.
class VideoEncoder;

struct VideoEncoderDeleter {
    void operator()(VideoEncoder* encoder) const;
};
using VideoEncoderPtr = std::unique_ptr<VideoEncoder, VideoEncoderDeleter>;

// Opens the file and its encoder (its own threads, ffmpeg's defaults); null
// with the reason in *problem when it cannot.
VideoEncoderPtr OpenVideoEncoder(const VideoSettings& settings, std::string* problem);

// Encodes one 8-bit BGR picture of the opened size.
bool EncodeVideoFrame(VideoEncoder& encoder, const cv::Mat& bgr, std::string* problem);

// Drains the encoder and closes the file with its index, so it plays. Once
// only; later calls return the first one's answer.
bool FinishVideoEncoder(VideoEncoder& encoder, std::string* problem);

}  // namespace ostrevim
