/*
 * Worker threads take frames from one shared reader, find their markers in parallel and hand them
 * to the caller in source order. A fixed set of slots carries the frames: a worker claims a free
 * slot, TakeFrame fills and numbers it, Work marks it done, Next hands it out and GiveBack frees
 * it. Slot numbers, done and the end flags change under mutex_, and changed_ wakes workers and
 * caller alike. A caller that gives no frame back stalls the workers once the slots run out.
 */
#include "find_ahead.h"

#include "run_settings.h"
#include "stop_signals.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <chrono>

namespace ostrevim {
namespace {

// Beside the run's own thread, the painter and the decoder: with more, the
// frames are found sooner than the steady stage, frame after frame, takes them.
constexpr int kMostWorkers = 4;

}  // namespace

// One CPU is left out of the count: 1 CPU gives 0, raised to 1; 3 give 2; 8 give 7, cut to 4.
int FindingWorkers() { return std::clamp(cv::getNumberOfCPUs() - 1, 1, kMostWorkers); }

FindAhead::FindAhead(FrameReadAhead& reader, int workers)
    : reader_(reader), slots_(Holding(std::max(workers, 1)))
{
    for (int i = 0; i < std::max(workers, 1); ++i)
        workers_.emplace_back([this] { Work(); });
}

FindAhead::~FindAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& worker : workers_)
        worker.join();
}

FoundFrame* FindAhead::Next(std::string* problem)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A slot already handed out keeps its old number, below handedOut_, so it is neither found
        // again here nor taken as free.
        const auto due = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.number == handedOut_; });
        if (due != slots_.end() && due->done) {
            ++handedOut_;
            problem->clear();
            return &due->found;
        }
        // Frames numbered before the end still come out first: with read_ at 10 and handedOut_ at
        // 8, frames 8 and 9 are waited for.
        if (ended_ && handedOut_ == read_) {
            *problem = endProblem_;
            return nullptr;
        }
        changed_.wait(lock);
    }
}

void FindAhead::GiveBack(FoundFrame* found)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Slot& slot : slots_)
        if (&slot.found == found)
            slot.number = -1;
    changed_.notify_all();
}

// The next frame of the source into the slot, numbered, with its mode; false,
// the slot left free, at the end.
bool FindAhead::TakeFrame(Slot& slot)
{
    // Held from the read through the numbering, while mutex_ is taken only briefly, so Next and
    // GiveBack can go on during a slow read.
    const std::lock_guard<std::mutex> reading(reading_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ended_ || stopping_) {
            slot.number = -1;
            changed_.notify_all();
            return false;
        }
    }
    std::string problem;
    bool read = false;
    try {
        read = reader_.Next(slot.found.frame, &problem);
    } catch (const std::exception& e) {
        problem = std::string("a frame could not be read: ") + e.what();
    }
    slot.found.failure = nullptr;
    if (read) {
        try {
            slot.adaptive = Settings().adaptive();
            slot.steady = Settings().steady();
        } catch (...) {
            // The frame is still numbered, so this failure surfaces in its turn, after the frames
            // before it.
            slot.found.failure = std::current_exception();
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!read) {
        ended_ = true;
        endProblem_ = problem;
        slot.number = -1;
        changed_.notify_all();
        return false;
    }
    slot.number = read_++;
    slot.done = false;
    return true;
}

void FindAhead::Work()
{
    KeepSignalsOffThisThread();
    constexpr long kTaken = -2;  // by a worker, not yet numbered
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto isFree = [](const Slot& s) { return s.number == -1; };
            changed_.wait(lock, [&] {
                return stopping_ || ended_ || std::any_of(slots_.begin(), slots_.end(), isFree);
            });
            if (stopping_ || ended_)
                return;
            slot = &*std::find_if(slots_.begin(), slots_.end(), isFree);
            slot->number = kTaken;
        }
        if (!TakeFrame(*slot))
            return;
        FoundFrame& found = slot->found;
        const auto start = std::chrono::steady_clock::now();
        try {
            if (!found.failure && FindFrameMarkers(found.frame, slot->adaptive, found.outcome) && slot->steady)
                FindFreshPaints(found.outcome);
        } catch (...) {
            found.failure = std::current_exception();
        }
        found.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The results above are written without mutex_; setting done under it lets Next hand them
        // over complete.
        const std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
        changed_.notify_all();
    }
}

}  // namespace ostrevim
