/*
 * Splits an index range into single-index tasks on a shared high-priority TBB arena, and returns
 * once they have run.
 */
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace ostrevim {

void InParallel(const cv::Range& range, const std::function<void(const cv::Range&)>& body)
{
    if (range.empty())
        return;
    if (range.size() == 1 || cv::getNumThreads() <= 1) {
        body(range);
        return;
    }
    // Static, so the arena is set up once and reused by later calls; one slot is reserved for
    // calling threads.
    static tbb::task_arena arena(tbb::task_arena::automatic, 1, tbb::task_arena::priority::high);
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(range.start, range.end, 1),
                          [&](const tbb::blocked_range<int>& part) { body(cv::Range(part.begin(), part.end())); });
    });
}

}  // namespace ostrevim
