/*
 * One background thread paints the outcome that Start hands over, and Wait blocks until that is
 * done and returns what was thrown. painted_ carries the handshake: Start clears it and the thread
 * sets it again. Each Start needs a Wait before the next, since a second Start would replace the
 * outcome still being painted.
 */
#include "paint_aside.h"

#include "markers/marker_set.h"
#include "stop_signals.h"

#include <chrono>

namespace ostrevim {

PaintAside::PaintAside() { thread_ = std::thread([this] { Work(); }); }

PaintAside::~PaintAside()
{
    // Comes before stopping_ is set, because Work checks that flag first and would drop a frame
    // started but not yet picked up.
    Wait(nullptr);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void PaintAside::Start(FrameOutcome& outcome, bool steadyPaints, double seconds)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = &outcome;
    steadyPaints_ = steadyPaints;
    seconds_ = seconds;
    painted_ = false;
    failure_ = nullptr;
    changed_.notify_all();
}

std::exception_ptr PaintAside::Wait(double* spent)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return painted_; });
    outcome_ = nullptr;
    if (spent)
        *spent = spent_;
    // A Wait with no new Start then gives 0 seconds, so a caller adding them up counts no painting
    // twice.
    spent_ = 0.0;
    return failure_;
}

void PaintAside::Work()
{
    KeepSignalsOffThisThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !painted_; });
        if (stopping_)
            return;
        FrameOutcome& outcome = *outcome_;
        const bool steadyPaints = steadyPaints_;
        const double seconds = seconds_;
        lock.unlock();
        std::exception_ptr failure;
        const auto start = std::chrono::steady_clock::now();
        try {
            // Only this thread paints, so each frame has its own time's replacements.
            ShowReplacementsAt(seconds);
            PaintResult(outcome, steadyPaints);
        } catch (...) {
            failure = std::current_exception();
        }
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        lock.lock();
        failure_ = failure;
        spent_ = spent;
        painted_ = true;
        changed_.notify_all();
    }
}

}  // namespace ostrevim
