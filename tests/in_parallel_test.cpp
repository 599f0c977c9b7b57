/*
 * Checks that InParallel works on each index of a range exactly once while other threads keep
 * OpenCV's own parallel loop busy, that with one OpenCV thread the whole range runs on the caller,
 * and that an exception thrown inside a part comes out of the call. The thread count is
 * process-wide, so the second test puts it back before its last check.
 */
#include "steady/in_parallel.h"

#include <opencv2/core/utility.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ostrevim;

TEST(InParallel, EveryIndexOnceWhileOtherThreadsRunParallelLoops)
{
    // Other threads hold OpenCV's parallel loop meanwhile, as the batch
    // tool's finding threads do; each index is still worked on once.
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back([&] {
            while (!stop)
                cv::parallel_for_(cv::Range(0, 64), [](const cv::Range& r) {
                    // volatile keeps the compiler from dropping the sum, so the loop really stays
                    // occupied.
                    volatile double x = 0;
                    for (int i = r.start; i < r.end; ++i)
                        for (int k = 0; k < 1000; ++k)
                            x = x + k;
                });
        });
    for (const cv::Range range : {cv::Range(0, 1), cv::Range(0, 4), cv::Range(3, 40), cv::Range(5, 5)}) {
        // Sized by range.end, so indexes before the start are counted too: for (3, 40), 0 to 2
        // must stay at 0 and 3 to 39 reach 20.
        std::vector<std::atomic<int>> runs(range.end);
        for (int round = 0; round < 20; ++round)
            InParallel(range, [&](const cv::Range& part) {
                EXPECT_GE(part.start, range.start);
                EXPECT_LE(part.end, range.end);
                for (int i = part.start; i < part.end; ++i)
                    ++runs[i];
            });
        for (int i = 0; i < range.end; ++i)
            EXPECT_EQ(runs[i], i < range.start ? 0 : 20) << i;
    }
    // Must come before the joins, or the threads would loop for ever.
    stop = true;
    for (std::thread& t : others)
        t.join();
}

TEST(InParallel, OneThreadRunsOnTheCallerAndFailuresReachIt)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const std::thread::id caller = std::this_thread::get_id();
    InParallel(cv::Range(0, 8), [&](const cv::Range& part) {
        EXPECT_EQ(part, cv::Range(0, 8));
        EXPECT_EQ(std::this_thread::get_id(), caller);
    });
    cv::setNumThreads(threads);
    EXPECT_THROW(InParallel(cv::Range(0, 8),
                            [](const cv::Range& part) {
                                // Whichever part holds index 5 throws, however the range is split.
                                if (part.start <= 5 && 5 < part.end)
                                    throw std::runtime_error("marker 5");
                            }),
                 std::runtime_error);
}
