/*
 * Checks a worker pool's parallel loop: each index runs once, progress is reported in order, and
 * the calling thread gets the outcome as a return value or an exception. Nested loops, two
 * simultaneous callers, an early stop and a throwing task are all run against the same interface,
 * and the pool must remain usable afterwards.
 */
#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryTaskRunsOnceAlsoNestedAndFromSeveralCallers) {
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        TWorkerPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        std::vector<std::atomic<int>> runs(2000);
        std::vector<size_t> seen;
        EXPECT_TRUE(pool.ParallelFor(
            runs.size(), [&](size_t i) { ++runs[i]; },
            [&](size_t done) {
                // The vector has no lock, so the test relies on progress calls not overlapping.
                seen.push_back(done);
                return true;
            }));
        for (size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << i;
        ASSERT_FALSE(seen.empty());
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_EQ(seen.back(), runs.size()); // the last word comes with everything done

        // tasks that split again, from two callers at once
        std::atomic<int> inner{0};
        const auto outer = [&] {
            pool.ParallelFor(16, [&](size_t) { pool.ParallelFor(50, [&](size_t) { ++inner; }); });
        };
        std::thread other(outer);
        outer();
        other.join();
        // Two callers, 16 outer tasks and 50 inner ones make 1600. A pool whose waiting tasks held
        // up their own inner loops would hang here, even with one thread.
        EXPECT_EQ(inner.load(), 2 * 16 * 50);
        // An empty loop counts as complete and must not call its body.
        EXPECT_TRUE(pool.ParallelFor(0, [](size_t) { FAIL(); }));
    }
}

TEST(WorkerPool, FalseFromProgressOrAThrowStopsWhatHasNotStarted) {
    TWorkerPool pool(4);
    std::atomic<int> ran{0};
    const bool complete = pool.ParallelFor(
        100000,
        [&](size_t) {
            ++ran;
            std::this_thread::yield();
        },
        [](size_t done) { return done < 50; });
    EXPECT_FALSE(complete);
    // Progress first answers false at a count of 50 or more, so at least that many tasks have run.
    EXPECT_GE(ran.load(), 50);
    EXPECT_LT(ran.load(), 100000);

    ran = 0;
    EXPECT_THROW(pool.ParallelFor(100000,
                                  [&](size_t i) {
                                      // Counted before the throw, so the failing task is included.
                                      ++ran;
                                      if (i == 10) throw std::runtime_error("bad piece");
                                  }),
                 std::runtime_error);
    EXPECT_LT(ran.load(), 100000);
    // the pool still serves
    std::atomic<int> after{0};
    EXPECT_TRUE(pool.ParallelFor(100, [&](size_t) { ++after; }));
    EXPECT_EQ(after.load(), 100);
}

} // namespace
