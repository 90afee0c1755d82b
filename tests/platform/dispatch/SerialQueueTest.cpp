/*
 * Checks SerialQueue, which runs tasks one at a time, in order, on a worker thread of its own.
 * Destroying a queue is used as the point where every queued task has run, including tasks those
 * tasks queue. Results are read only after each queue's scope closes. The tests also follow the
 * global tasksInFlight count, which is expected to cover a task until its capture is released.
 * Other cases check empty tasks, queues that never ran anything, and a queue whose last owner is
 * its own task.
 */
#include "dispatch/SerialQueue.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/Semaphore.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, KeepsLabelAndQualityOfService)
{
    SerialQueue queue("plovex.test", QualityOfService::UserInitiated);
    EXPECT_EQ(queue.label(), "plovex.test");
    EXPECT_EQ(queue.qualityOfService(), QualityOfService::UserInitiated);
    // The test thread is not the queue's worker, so isCurrent is false here.
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, RunsTasksInTheOrderQueued)
{
    std::vector<int> order;
    {
        SerialQueue queue("fifo");
        for (int i = 0; i < 1000; ++i) queue.async([&order, i] { order.push_back(i); });
    }
    std::vector<int> expected(1000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(SerialQueue, TasksQueuedFromManyThreadsKeepEachThreadsOrder)
{
    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::pair<int, int>> seen;
    {
        SerialQueue queue("fifo-threads");
        std::vector<std::thread> producers;
        for (int t = 0; t < threads; ++t) {
            producers.emplace_back([&queue, &seen, t] {
                // Tasks from different producers may interleave in any way; only each producer's
                // own order is checked.
                for (int i = 0; i < perThread; ++i) queue.async([&seen, t, i] { seen.emplace_back(t, i); });
            });
        }
        for (auto& producer : producers) producer.join();
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (const auto& [t, i] : seen) {
        // Each producer's indices must appear as 0, 1, 2, ... even when other producers' entries
        // sit between them.
        EXPECT_EQ(i, next[t]);
        next[t] = i + 1;
    }
}

TEST(SerialQueue, RunsOneTaskAtATime)
{
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    {
        SerialQueue queue("one-at-a-time");
        for (int i = 0; i < 200; ++i) {
            queue.async([&] {
                const int now = ++active;
                int seen = mostActive.load();
                // Same peak-recording loop as in the concurrency tests: raises mostActive unless a
                // higher value is stored.
                while (now > seen && !mostActive.compare_exchange_weak(seen, now)) {}
                for (int spin = 0; spin < 100; ++spin) std::this_thread::yield();
                --active;
            });
        }
    }
    // A peak of 1 means no two tasks ever overlapped.
    EXPECT_EQ(mostActive.load(), 1);
}

TEST(SerialQueue, RunsTasksOnOneWorkerThreadThatIsNotTheCaller)
{
    std::vector<std::thread::id> ids;
    bool sawCurrent = true;
    {
        SerialQueue queue("worker");
        for (int i = 0; i < 50; ++i) {
            queue.async([&] {
                ids.push_back(std::this_thread::get_id());
                // isCurrent must be true inside every task.
                sawCurrent = sawCurrent && queue.isCurrent();
            });
        }
    }
    ASSERT_EQ(ids.size(), 50u);
    for (const auto& id : ids) EXPECT_EQ(id, ids.front());
    EXPECT_NE(ids.front(), std::this_thread::get_id());
    EXPECT_TRUE(sawCurrent);
}

TEST(SerialQueue, DestructorRunsEveryQueuedTaskIncludingThoseTheyQueue)
{
    std::atomic<int> ran{0};
    Semaphore started(0);
    Semaphore release(0);
    {
        SerialQueue queue("drain");
        queue.async([&] {
            started.signal();
            release.wait();
            ++ran;
        });
        // started guarantees the blocking task is running, so the ten tasks below queue up behind
        // it.
        started.wait();
        for (int i = 0; i < 10; ++i) {
            queue.async([&] {
                ++ran;
                // Each of the ten queues one more task while the queue is being destroyed: 1 + 10
                // + 10 = 21.
                queue.async([&] { ++ran; });
            });
        }
        release.signal();
    }
    EXPECT_EQ(ran.load(), 21);
}

// Records the count of tasks in flight when a task's capture is released.
struct CountOnRelease {
    // Read in the destructor, so it records tasksInFlight at the moment the capture is destroyed.
    std::atomic<std::size_t>& seen;
    ~CountOnRelease() { seen.store(SerialQueue::tasksInFlight()); }
};

TEST(SerialQueue, CountsTasksInFlightUntilTheyAreGone)
{
    const std::size_t before = SerialQueue::tasksInFlight();
    std::atomic<std::size_t> seenOnRelease{0};
    Semaphore started(0);
    Semaphore release(0);
    {
        SerialQueue first("in-flight-1");
        SerialQueue second("in-flight-2");
        first.async([&] {
            started.signal();
            release.wait();
        });
        started.wait();
        first.async([] {});
        // Runs at once on second's worker. The guard is destroyed when the task's capture is
        // released.
        second.async([guard = std::make_shared<CountOnRelease>(seenOnRelease)] {});
        // Bounded: a count that never drops fails here instead of hanging.
        for (int i = 0; i < 5000 && SerialQueue::tasksInFlight() > before + 2; ++i) std::this_thread::sleep_for(1ms);
        // first's blocked task and the empty one behind it.
        EXPECT_EQ(SerialQueue::tasksInFlight(), before + 2); // the running task and the one queued behind it
        release.signal();
    }
    // Three: first's two tasks plus second's own, since the capture went before its task stopped
    // counting.
    EXPECT_EQ(seenOnRelease.load(), before + 3); // released while its own task still counted
    EXPECT_EQ(SerialQueue::tasksInFlight(), before);
}

TEST(SerialQueue, NeverStartedQueueDestroysCleanly)
{
    SerialQueue queue("idle");
    // An empty std::function; the queue is expected to drop it without starting a worker.
    queue.async({}); // an empty task is ignored
}

TEST(SerialQueue, MayBeReleasedByItsOwnTask)
{
    auto queue = std::make_shared<SerialQueue>("self-release");
    Semaphore done(0);
    std::atomic<int> ran{0};
    queue->async([&ran] { ++ran; });
    // The task holds the only owning reference left, so resetting owner destroys the queue from
    // inside its own task.
    queue->async([&ran, &done, owner = queue]() mutable {
        ++ran;
        done.signal();
        owner.reset();
    });
    // Dropping the caller's reference leaves the task's capture as the last owner.
    queue.reset();
    done.wait();
    EXPECT_EQ(ran.load(), 2);
    // The worker finishes on its own; give it nothing more to do.
}

} // namespace
} // namespace platform::dispatch
