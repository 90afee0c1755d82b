/*
 * Checks MainQueue, a queue that runs tasks only when its owner calls runOne or drain. runOne runs
 * the oldest task or waits up to a timeout, wakeUp ends such a wait early, and drain runs only the
 * tasks already queued when it starts. shared() must be one instance. sleepMicroseconds must last
 * at least as long as asked.
 */
#include "dispatch/MainQueue.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/Semaphore.h"
#include "dispatch/Sleep.h"

namespace platform::dispatch {
namespace {

using std::chrono::milliseconds;

TEST(MainQueue, RunOneRunsTheOldestTask)
{
    MainQueue queue;
    std::vector<int> order;
    queue.async([&] { order.push_back(1); });
    queue.async([&] { order.push_back(2); });
    // A zero timeout makes runOne look once without waiting.
    EXPECT_TRUE(queue.runOne(milliseconds(0)));
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(queue.runOne(milliseconds(0)));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // With nothing queued, runOne reports false.
    EXPECT_FALSE(queue.runOne(milliseconds(0)));
}

TEST(MainQueue, RunOneWaitsForATaskFromAnotherThread)
{
    MainQueue queue;
    int value = 0;
    std::thread poster([&] { queue.async([&] { value = 42; }); });
    // The poster may not have queued yet, so an empty 50 ms wait just retries.
    while (!queue.runOne(milliseconds(50))) {}
    EXPECT_EQ(value, 42);
    poster.join();
}

TEST(MainQueue, WakeUpEndsAWaitWithoutATask)
{
    MainQueue queue;
    // The semaphore lets the waker call wakeUp only once the main thread is about to wait. wakeUp
    // can still land before runOne starts, which the expectation below allows.
    Semaphore waiting(0);
    std::thread waker([&] {
        waiting.wait();
        queue.wakeUp();
    });
    waiting.signal();
    // Returns false well before the hour passes: either the wake-up arrives
    // during the wait or it was already requested.
    EXPECT_FALSE(queue.runOne(std::chrono::hours(1)));
    waker.join();
}

TEST(MainQueue, DrainRunsOnlyTasksQueuedBeforeIt)
{
    MainQueue queue;
    std::vector<int> order;
    queue.async([&] {
        order.push_back(1);
        // Queued while drain runs, so it lands behind the snapshot and waits for the next drain.
        queue.async([&] { order.push_back(3); });
    });
    queue.async([&] { order.push_back(2); });
    // drain returns the number of tasks it ran.
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.pendingCount(), 1u);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, SharedIsOneInstance) { EXPECT_EQ(&MainQueue::shared(), &MainQueue::shared()); }

TEST(Sleep, LastsAtLeastTheTimeAsked)
{
    // 0 checks that a zero-length sleep returns at all.
    for (unsigned microseconds : {0u, 1000u, 20000u}) {
        const auto start = std::chrono::steady_clock::now();
        sleepMicroseconds(microseconds);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(microseconds)) << microseconds;
    }
}

} // namespace
} // namespace platform::dispatch
