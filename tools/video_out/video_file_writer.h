#pragma once

#include "video_encoder.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ostrevim {

// A video file encoded on a thread of its own beside the caller: Write copies
// the picture into one of a few buffers kept for the run and returns, unless
// every buffer is waiting for the encoder. Frames go into the file in the
// order written.
class VideoFileWriter {
public:
    // Opens the file and its encoder at once, so that a file that cannot be
    // written is known before the first frame; null with the reason in
    // *problem then.
    static std::unique_ptr<VideoFileWriter> Open(const VideoSettings& settings, std::string* problem);
    ~VideoFileWriter();  // closes, as Close
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // Queues an 8-bit BGR picture of the opened size. False with the reason
    // when an earlier frame could not be written (nothing more is taken then).
    bool Write(const cv::Mat& bgr, std::string* problem);

    // Encodes what is queued and finishes the file so that it plays. False
    // with the reason when a frame or the file's end could not be written.
    // Once only; later calls give the same answer.
    bool Close(std::string* problem);

private:
    explicit VideoFileWriter(VideoEncoderPtr encoder);
    void EncodeQueued();

    VideoEncoderPtr encoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<cv::Mat> queued_;  // waiting for the encoder, oldest first
    std::deque<cv::Mat> free_;    // buffers to copy the next pictures into
    bool closing_ = false;
    bool closed_ = false;
    bool failed_ = false;
    std::string problem_;
    std::thread thread_;
};

}  // namespace ostrevim
