#pragma once

#include "frame_source.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace ostrevim {

// Decodes a source's next frames on a thread of its own while the caller
// works on the frame in hand. Frames come in the source's order, as
// ReadFrame gives them; the source is the reader's until this ends. The
// caller may hold up to `inHand` frames at once (each handed back through
// Next), with two more decoded ahead.
class FrameReadAhead {
public:
    explicit FrameReadAhead(FrameSource& source, int inHand = 1);
    ~FrameReadAhead();  // stops decoding after the frame being decoded
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    // The next frame, as ReadFrame: false at the end, or with *problem when
    // a frame could not be read. The frame given before goes back to be
    // decoded into.
    bool Next(cv::Mat& frame, std::string* problem);

private:
    void Decode();

    FrameSource& source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<cv::Mat> decoded_;  // oldest first
    std::deque<cv::Mat> free_;
    bool ended_ = false;  // the reader is done; endProblem_ says why, when not a plain end
    bool stopping_ = false;
    std::string endProblem_;
    std::thread thread_;
};

}  // namespace ostrevim
