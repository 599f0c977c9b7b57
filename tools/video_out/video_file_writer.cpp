/*
 * Passes a fixed set of buffers round between the caller and one encoding thread: Write takes one
 * from free_, fills it and queues it; EncodeQueued encodes it and gives it back. The mutex guards
 * both queues and the flags, but is released during the copy and the encoding, the slow parts. The
 * encoder is the thread's alone until Close has joined it.
 */
#include "video_file_writer.h"

#include <csignal>

#include <pthread.h>

namespace ostrevim {
namespace {

// One picture being encoded, one waiting and one being copied: enough for
// the encoder to run beside the caller, little memory.
constexpr int kBuffers = 3;

// Signals stay with the caller's thread, which decides how a run stops.
void KeepSignalsAway()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

std::unique_ptr<VideoFileWriter> VideoFileWriter::Open(const VideoSettings& settings, std::string* problem)
{
    VideoEncoderPtr encoder = OpenVideoEncoder(settings, problem);
    if (!encoder)
        return nullptr;
    return std::unique_ptr<VideoFileWriter>(new VideoFileWriter(std::move(encoder)));
}

VideoFileWriter::VideoFileWriter(VideoEncoderPtr encoder) : encoder_(std::move(encoder))
{
    for (int i = 0; i < kBuffers; ++i)
        free_.emplace_back();
    // Started last, when the members and buffers it uses are ready.
    thread_ = std::thread([this] { EncodeQueued(); });
}

VideoFileWriter::~VideoFileWriter()
{
    std::string ignored;
    Close(&ignored);
}

bool VideoFileWriter::Write(const cv::Mat& bgr, std::string* problem)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // With one buffer being encoded and two queued, the caller blocks here until one comes back.
    // The flags are tested too, or a stopped thread could leave it waiting for good.
    changed_.wait(lock, [this] { return failed_ || closing_ || !free_.empty(); });
    if (failed_ || closing_) {
        *problem = failed_ ? problem_ : std::string("the video is already closed");
        return false;
    }
    cv::Mat buffer = std::move(free_.front());
    free_.pop_front();
    lock.unlock();
    bgr.copyTo(buffer);  // into the buffer's own memory after the first frames
    lock.lock();
    queued_.push_back(std::move(buffer));
    changed_.notify_all();
    return true;
}

bool VideoFileWriter::Close(std::string* problem)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    // Joined without the lock held, since the thread needs the mutex to empty the queue and end.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) {
        closed_ = true;
        std::string finishProblem;
        if (!FinishVideoEncoder(*encoder_, &finishProblem) && !failed_) {
            failed_ = true;
            problem_ = finishProblem;
        }
    }
    *problem = problem_;
    return !failed_;
}

void VideoFileWriter::EncodeQueued()
{
    KeepSignalsAway();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        if (queued_.empty())
            return;  // closing, and everything written
        cv::Mat picture = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        std::string problem;
        const bool ok = EncodeVideoFrame(*encoder_, picture, &problem);
        lock.lock();
        free_.push_back(std::move(picture));
        if (!ok) {
            failed_ = true;
            problem_ = problem;
            // Pictures queued behind a failed one are dropped, and the thread ends after waking a
            // waiting Write.
            queued_.clear();
        }
        changed_.notify_all();
        if (failed_)
            return;
    }
}

}  // namespace ostrevim
