#pragma once

#include "frame_driver.h"
#include "read_ahead.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrevim {

// One frame with its markers found (FindFrameMarkers).
struct FoundFrame {
    cv::Mat frame;
    FrameOutcome outcome;
    std::exception_ptr failure;  // thrown while finding; the outcome is then unusable
    double seconds = 0.0;        // spent finding
};

// Finds the markers of the next frames on threads of their own while the
// caller paints the frame in hand. Finding depends on the frame alone, so the
// outcomes are those of one frame after another; they come in the source's
// order. The mode is asked once per frame, frame after frame, as the frame is
// taken (Settings().adaptive, and .steady for the steady mode's first step,
// FindFreshPaints). The reader must let this hold Holding(workers)
// frames.
class FindAhead {
public:
    FindAhead(FrameReadAhead& reader, int workers);
    ~FindAhead();  // after the frames being worked on
    FindAhead(const FindAhead&) = delete;
    FindAhead& operator=(const FindAhead&) = delete;

    // Frames held: one per worker, and two in the caller's hands.
    static int Holding(int workers) { return workers + 2; }

    // The next frame, or null at the end, with the reader's *problem when a
    // frame could not be read. The caller holds at most two at a time.
    FoundFrame* Next(std::string* problem);

    // A frame handed out, done with, to be worked on again.
    void GiveBack(FoundFrame* found);

private:
    struct Slot {
        FoundFrame found;
        long number = -1;  // in the source's order; -1 while free
        bool done = false;
        bool adaptive = false;
        bool steady = false;
    };

    void Work();
    bool TakeFrame(Slot& slot);

    FrameReadAhead& reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex reading_;  // one worker reads at a time, so the numbers follow the source
    std::vector<Slot> slots_;
    long read_ = 0;    // frames numbered so far
    long handedOut_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::string endProblem_;
    std::vector<std::thread> workers_;
};

// Threads to find markers on beside the one that paints and the decoder.
int FindingWorkers();

}  // namespace ostrevim
