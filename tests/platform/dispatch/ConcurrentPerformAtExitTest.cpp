#include "dispatch/ConcurrentPerform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using platform::dispatch::concurrentPerform;
using platform::dispatch::concurrentWidth;

namespace {

// Two iterations that each wait (boundedly) until both have started: true when they overlapped,
// which takes a helper thread.
bool twoIterationsOverlap()
{
    std::atomic<int> started{0};
    std::atomic<bool> overlapped{true};
    concurrentPerform(2, [&](std::size_t) {
        started.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < 2) {
            if (std::chrono::steady_clock::now() > deadline) {
                overlapped = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    return overlapped.load();
}

void performDuringExit()
{
    if (twoIterationsOverlap()) return;
    std::fputs("no helper thread took part during exit\n", stderr);
    std::_Exit(1);
}

} // namespace

TEST(ConcurrentPerformAtExitTest, HelpersStillWorkWhileTheProcessExits)
{
    if (concurrentWidth() < 2) GTEST_SKIP() << "a single usable processor: there are no helper threads";
    // A fresh process, in which nothing has used the helpers yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60); // a hang ends the child rather than the test
            // Registered before the helpers are first used, so it runs after whatever that use
            // registers to run at exit.
            std::atexit(performDuringExit);
            if (!twoIterationsOverlap()) std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
