#pragma once

#include "frame_driver.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace ostrevim {

// Paints one frame's result (PaintResult, the replacements shown at the
// frame's time) on a thread of its own while the caller decides the next
// frame's paints. One frame at a time.
class PaintAside {
public:
    PaintAside();
    ~PaintAside();  // after the frame being painted
    PaintAside(const PaintAside&) = delete;
    PaintAside& operator=(const PaintAside&) = delete;

    // Starts painting; the outcome is the painter's until Wait.
    void Start(FrameOutcome& outcome, bool steadyPaints, double seconds);

    // Until the frame started is painted: what was thrown while painting it,
    // if anything, with the seconds spent painting in *spent. At once when
    // none was started.
    std::exception_ptr Wait(double* spent);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable changed_;
    FrameOutcome* outcome_ = nullptr;  // to paint, or being painted
    bool steadyPaints_ = false;
    double seconds_ = 0.0;
    double spent_ = 0.0;
    bool painted_ = true;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace ostrevim
