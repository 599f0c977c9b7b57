/*
 * Runs a decoding thread that fills picture buffers ahead of the caller. A fixed pool of buffers
 * circles from free_ through Decode to decoded_, out through Next, and back to free_ on the
 * following call. One mutex guards both queues and the flags, and one condition variable wakes
 * either side.
 */
#include "read_ahead.h"

#include "stop_signals.h"

#include <algorithm>
#include <exception>

namespace ostrevim {
namespace {

// Frames decoded ahead of those in the caller's hands.
constexpr int kDecodedAhead = 2;

}  // namespace

FrameReadAhead::FrameReadAhead(FrameSource& source, int inHand) : source_(source)
{
    // With inHand 1 this makes 2 + 1 = 3 buffers; an empty free_ is what holds the decoder back.
    for (int i = 0; i < kDecodedAhead + std::max(inHand, 1); ++i)
        free_.emplace_back();
    thread_ = std::thread([this] { Decode(); });
}

FrameReadAhead::~FrameReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

bool FrameReadAhead::Next(cv::Mat& frame, std::string* problem)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!frame.empty()) {
        free_.push_back(frame);
        // Drops the caller's reference, so that Decode finds the buffer unshared and can reuse its
        // memory.
        frame = cv::Mat();
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return ended_ || !decoded_.empty(); });
    // Frames decoded before the end are handed out first; the end shows only once they are used
    // up.
    if (decoded_.empty()) {
        *problem = endProblem_;
        return false;
    }
    frame = std::move(decoded_.front());
    decoded_.pop_front();
    problem->clear();
    return true;
}

void FrameReadAhead::Decode()
{
    KeepSignalsOffThisThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
        if (stopping_)
            break;
        cv::Mat buffer = std::move(free_.front());
        free_.pop_front();
        // A buffer still shared elsewhere (a picture kept from that frame)
        // is left to its holder; decoding goes into new memory.
        if (buffer.u && buffer.u->refcount > 1)
            buffer.release();
        // Decoding runs unlocked, so Next can hand out finished frames meanwhile.
        lock.unlock();
        std::string problem;
        bool read = false;
        try {
            read = ReadFrame(source_, buffer, &problem);
        } catch (const std::exception& e) {
            problem = std::string("a frame could not be decoded: ") + e.what();
        }
        lock.lock();
        if (!read) {
            endProblem_ = problem;
            break;
        }
        decoded_.push_back(std::move(buffer));
        changed_.notify_all();
    }
    ended_ = true;
    changed_.notify_all();
}

}  // namespace ostrevim
