/*
 * Checks MemoryPressure::notify and its Handler objects. Each live handler is expected to run once
 * per notify, in the order it was created. Handlers already destroyed, or made with no callable,
 * must not run. Destroying a handler must block until any call to it that is in progress has
 * returned.
 */
#include "dispatch/MemoryPressure.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;

TEST(MemoryPressureTest, EveryLiveHandlerRunsOnceInTheOrderItWasAdded)
{
    std::string calls;
    MemoryPressure::Handler first([&] { calls += "a"; });
    {
        // Destroyed before notify, so "x" must never appear.
        MemoryPressure::Handler gone([&] { calls += "x"; });
    }
    auto second = std::make_unique<MemoryPressure::Handler>([&] { calls += "b"; });
    MemoryPressure::Handler third([&] { calls += "c"; });
    // Made from nullptr; notify is expected to skip it rather than call it.
    MemoryPressure::Handler empty(nullptr);
    MemoryPressure::notify();
    EXPECT_EQ(calls, "abc");
    second.reset();
    MemoryPressure::notify();
    // After second is gone, only a and c run again.
    EXPECT_EQ(calls, "abcac");
}

TEST(MemoryPressureTest, RemovingAHandlerWaitsForItsCallInProgress)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    auto handler = std::make_unique<MemoryPressure::Handler>([&] {
        entered = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    // The handler only starts running on the notifier thread; the spin below waits for that before
    // removing it.
    std::thread notifier([] { MemoryPressure::notify(); });
    while (!entered) std::this_thread::yield();
    // Runs while the handler is still inside its 100 ms sleep. A removal that did not wait would
    // return with finished still false.
    handler.reset();
    EXPECT_TRUE(finished.load()) << "the handler was removed while it ran";
    notifier.join();
}

} // namespace
} // namespace platform::dispatch
