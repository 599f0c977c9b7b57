#pragma once

#include <csignal>

namespace ostrevim {

// While it lives, SIGINT and SIGTERM no longer end the process at once: they
// ask the run to stop after the frame in hand, so that the video and the
// detections written so far end complete and in step. A second one ends the
// process at once, as the signal would have. The earlier handlers come back
// when it ends.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // Whether a signal has asked to stop.
    bool Requested() const;

private:
    struct sigaction previousInterrupt_;
    struct sigaction previousTerminate_;
};

// Called first on a worker thread: signals stay with the run's own thread,
// which decides how a run stops.
void KeepSignalsOffThisThread();

}  // namespace ostrevim
