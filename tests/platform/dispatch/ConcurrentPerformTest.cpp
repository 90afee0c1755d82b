/*
 * Checks concurrentPerform, concurrentBands and concurrentWidth from the outside. The tests expect
 * every index to run exactly once, bands to tile the range in order-independent pieces, and the
 * width to stay within the affinity mask and a cap of 4. They also expect the caller to take part
 * without going over the width, nested and simultaneous calls to finish, and an exception to reach
 * the caller only after every iteration ran. Results are gathered with atomics or a mutex because
 * iterations may run on several threads at once.
 */
#include "dispatch/ConcurrentPerform.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using platform::dispatch::concurrentBands;
using platform::dispatch::concurrentPerform;
using platform::dispatch::concurrentWidth;

TEST(ConcurrentPerformTest, EveryIterationRunsExactlyOnce)
{
    // The counts cover an empty call (0, which must return without running anything), counts at or
    // below the width, and counts well above it.
    for (const std::size_t iterations : {0u, 1u, 2u, 3u, 7u, 64u, 1000u}) {
        // One counter per index: an index that is skipped reads 0, one that runs twice reads 2.
        std::vector<std::atomic<int>> runs(iterations);
        concurrentPerform(iterations, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < iterations; ++i) {
            ASSERT_EQ(runs[i].load(), 1) << "iteration " << i << " of " << iterations;
        }
    }
}

TEST(ConcurrentPerformTest, BandsCoverTheRangeOnceInPiecesOfAtLeastTheMinimum)
{
    struct Case {
        std::size_t count, minimum;
    };
    // Cases include an empty range, ranges shorter than the minimum (7 by 8), a range of exactly
    // one minimum, and a minimum of 0.
    for (const Case c : {Case{0, 8}, Case{1, 8}, Case{7, 8}, Case{8, 8}, Case{17, 8}, Case{1080, 8}, Case{540, 32},
                         Case{100000, 1}, Case{5, 0}}) {
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> bands;
        concurrentBands(c.count, c.minimum, [&](std::size_t first, std::size_t last) {
            std::lock_guard lock(mutex);
            bands.emplace_back(first, last);
        });
        // Bands arrive in whatever order the threads finish. Sorting by first lets the walk below
        // check that they tile [0, count) with no gap and no overlap.
        std::sort(bands.begin(), bands.end());
        const std::string name = std::to_string(c.count) + " by " + std::to_string(c.minimum);
        ASSERT_EQ(bands.empty(), c.count == 0) << name;
        // The test expects no more than twice the width in bands, whatever the count.
        ASSERT_LE(bands.size(), 2 * concurrentWidth()) << name;
        std::size_t next = 0;
        for (const auto& [first, last] : bands) {
            EXPECT_EQ(first, next) << name;
            EXPECT_LT(first, last) << name;
            // A lone band may be shorter than the minimum: 7 by 8 gives the single band [0, 7).
            if (bands.size() > 1) {
                EXPECT_GE(last - first, c.minimum) << name;
            }
            next = last;
        }
        EXPECT_EQ(next, c.count) << name;
    }
}

TEST(ConcurrentPerformTest, WidthIsBoundedByTheUsableProcessors)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // CPU_COUNT gives the number of processors in this thread's affinity mask.
    const auto usable = static_cast<std::size_t>(CPU_COUNT(&set));
    EXPECT_GE(concurrentWidth(), 1u);
    EXPECT_LE(concurrentWidth(), 4u);
    // The max with 1 keeps the bound at one thread even if the mask counted none.
    EXPECT_LE(concurrentWidth(), std::max<std::size_t>(usable, 1));
}

TEST(ConcurrentPerformTest, RunsOnTheCallerAndAtMostWidthThreads)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    concurrentPerform(200, [&](std::size_t) {
        // now is the number of iterations running at this moment, this one included.
        const int now = inside.fetch_add(1) + 1;
        int seen = mostInside.load();
        // Raises mostInside to now unless a higher peak is already stored. A failed exchange
        // reloads seen, so the loop ends once seen >= now.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {}
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // The pause keeps iterations running long enough to overlap, so the peak reflects the real
        // concurrency.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside.fetch_sub(1);
    });
    // The caller's own thread counts toward the width.
    EXPECT_LE(threads.size(), concurrentWidth());
    EXPECT_LE(static_cast<std::size_t>(mostInside.load()), concurrentWidth());
}

TEST(ConcurrentPerformTest, SimultaneousAndNestedCallsAllComplete)
{
    constexpr int callers = 6;
    std::atomic<long> total{0};
    std::vector<std::jthread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                concurrentPerform(5, [&](std::size_t) {
                    // Expected total: 6 callers * 20 rounds * 5 outer iterations * (1+2+3+4) =
                    // 6000.
                    concurrentPerform(4, [&](std::size_t i) { total.fetch_add(static_cast<long>(i) + 1); });
                });
            }
        });
    }
    // Destroying the jthreads joins them, so total is final before it is read.
    threads.clear();
    EXPECT_EQ(total.load(), callers * 20L * 5 * (1 + 2 + 3 + 4));
}

TEST(ConcurrentPerformTest, AnExceptionReachesTheCallerAfterAllIterationsEnded)
{
    std::atomic<int> ran{0};
    EXPECT_THROW(concurrentPerform(50,
                                   [&](std::size_t i) {
                                       ran.fetch_add(1);
                                       // Indices 3, 10, 17, ..., 45 throw, seven iterations in
                                       // all, yet the caller expects to see one runtime_error.
                                       if (i % 7 == 3) throw std::runtime_error("band failed");
                                   }),
                 std::runtime_error);
    // All 50 ran, so the throws did not stop the other iterations before the call returned.
    EXPECT_EQ(ran.load(), 50);
    // The helpers are still there for the next call.
    std::atomic<int> after{0};
    concurrentPerform(20, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 20);
}
