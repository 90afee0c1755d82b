#include "dispatch/SerialQueue.h"

#include <chrono>
#include <functional>
#include <future>
#include <new>

#include <gtest/gtest.h>

#include "dispatch/Semaphore.h"
#include "support/allocation/FailingAllocations.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;
using plovex::testing::FailingAllocations;

// Starting the worker allocates (std::thread keeps its callable on the heap), so it fails here
// the way it would when no thread can be created.
TEST(SerialQueueFailedAsync, WorkerThatCannotStartLeavesNothingQueuedOrCounted)
{
    const std::size_t before = SerialQueue::tasksInFlight();
    bool firstRan = false;
    std::promise<void> secondRan;
    {
        SerialQueue queue("no-worker");
        std::function<void()> first = [&firstRan] { firstRan = true; };
        bool threw = false;
        {
            FailingAllocations failing;
            try {
                queue.async(std::move(first));
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        ASSERT_TRUE(threw);
        EXPECT_EQ(SerialQueue::tasksInFlight(), before);

        queue.async([&secondRan] { secondRan.set_value(); });
        ASSERT_EQ(secondRan.get_future().wait_for(10s), std::future_status::ready)
            << "a task queued after the failed start never ran";
    }
    EXPECT_FALSE(firstRan);
    EXPECT_EQ(SerialQueue::tasksInFlight(), before);
}

TEST(SerialQueueFailedAsync, TaskThatCannotBeQueuedIsNotCounted)
{
    const std::size_t before = SerialQueue::tasksInFlight();
    std::size_t queued = 0;
    std::size_t ran = 0; // only the worker touches it until the queue is gone
    bool threw = false;
    std::size_t inFlightAfterFailure = 0;
    {
        SerialQueue queue("full");
        Semaphore release(0);
        queue.async([&release] { release.wait(); });
        // The queue's storage grows in blocks: sooner or later a task needs a new one.
        for (int i = 0; i < 10000 && !threw; ++i) {
            std::function<void()> task = [&ran] { ++ran; };
            FailingAllocations failing;
            try {
                queue.async(std::move(task));
                ++queued;
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        inFlightAfterFailure = SerialQueue::tasksInFlight();
        release.signal();
    }
    ASSERT_TRUE(threw);
    EXPECT_GT(queued, 0u);
    EXPECT_EQ(inFlightAfterFailure, before + 1 + queued); // the blocking task and those queued
    EXPECT_EQ(ran, queued);
    EXPECT_EQ(SerialQueue::tasksInFlight(), before);
}

} // namespace
} // namespace platform::dispatch
