/*
 * Checks the counting Semaphore: stored signals, an initial count, a rejected negative count, the
 * hand-off of data between threads, destruction right after wait, and one release per signal.
 * Bodies that could block run through finishesWithin, which turns a hang into a failure. Anything
 * such a body touches is owned through shared_ptr or made inside it, because its thread may
 * outlive the test.
 */
#include "dispatch/Semaphore.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;

// Runs `body` on a thread of its own and waits at most `limit` for it. A faulty
// semaphore shows as a wait that never returns: the test then fails with a message
// instead of hanging, and the blocked thread is left behind, so the body must own
// everything it uses.
::testing::AssertionResult finishesWithin(std::chrono::milliseconds limit, std::function<void()> body)
{
    // Held by shared_ptr so the detached thread can still set it after this function has given up
    // and returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([body = std::move(body), done] {
        body();
        done->set_value();
    }).detach();
    if (finished.wait_for(limit) == std::future_status::ready) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still blocked after " << limit.count() << " ms";
}

TEST(Semaphore, SignalBeforeWaitDoesNotBlock)
{
    EXPECT_TRUE(finishesWithin(1000ms, [] {
        Semaphore semaphore(0);
        semaphore.signal();
        // The earlier signal is stored, so this wait returns at once.
        semaphore.wait();
    }));
}

TEST(Semaphore, InitialCountIsTakenByWaitsAndThenWaitBlocksUntilASignal)
{
    // Shared with detached threads that may outlive this test.
    auto semaphore = std::make_shared<Semaphore>(2);
    EXPECT_TRUE(finishesWithin(1000ms, [semaphore] {
        semaphore->wait();
        semaphore->wait();
    }));
    auto third = std::make_shared<std::promise<void>>();
    std::future<void> returned = third->get_future();
    std::thread([semaphore, third] {
        semaphore->wait();
        third->set_value();
    }).detach();
    // Timing out here is the passing case: the third wait has no count left to take.
    EXPECT_EQ(returned.wait_for(50ms), std::future_status::timeout) << "a third wait returned without a signal";
    semaphore->signal();
    EXPECT_EQ(returned.wait_for(1000ms), std::future_status::ready) << "the signal did not release the third wait";
}

// The constructor rejects a negative initial count.
TEST(Semaphore, RefusesANegativeCount) { EXPECT_THROW(Semaphore(-1), std::invalid_argument); }

TEST(Semaphore, HandsOffWorkDoneOnAnotherThread)
{
    EXPECT_TRUE(finishesWithin(1000ms, [] {
        Semaphore semaphore(0);
        std::vector<int> produced;
        std::thread producer([&] {
            // All writes happen before the signal, so after wait returns the main thread sees
            // every element.
            for (int i = 0; i < 100; ++i) produced.push_back(i);
            semaphore.signal();
        });
        semaphore.wait();
        EXPECT_EQ(produced.size(), 100u);
        producer.join();
    }));
}

TEST(Semaphore, MayBeDestroyedAsSoonAsWaitReturns)
{
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(finishesWithin(1000ms,
                                   [] {
                                       auto semaphore = std::make_unique<Semaphore>(0);
                                       // The semaphore is destroyed right after wait returns,
                                       // while the signaller may still be inside signal; 200
                                       // rounds give that overlap many chances to occur.
                                       std::thread signaller([raw = semaphore.get()] { raw->signal(); });
                                       semaphore->wait();
                                       semaphore.reset();
                                       signaller.join();
                                   }))
            << "round " << i;
    }
}

TEST(Semaphore, EverySignalReleasesOneWaiter)
{
    // Kept in a shared struct so waiter threads left behind after a failure still own both
    // semaphores.
    struct Shared {
        Semaphore semaphore{0};
        Semaphore finished{0};
    };
    auto shared = std::make_shared<Shared>();
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back([shared] {
            shared->semaphore.wait();
            shared->finished.signal();
        });
    }
    const bool released = finishesWithin(1000ms, [shared] {
        // Eight signals for eight waiters. Each waiter released signals finished once, so all
        // eight finished waits return only if every waiter woke.
        for (int i = 0; i < 8; ++i) shared->semaphore.signal();
        for (int i = 0; i < 8; ++i) shared->finished.wait();
    });
    EXPECT_TRUE(released) << "not every waiter was released";
    if (!released) {
        // On failure some waiters are still blocked. Detaching them avoids std::terminate from
        // destroying joinable threads.
        for (auto& waiter : waiters) waiter.detach();
        return;
    }
    for (auto& waiter : waiters) waiter.join();
}

} // namespace
} // namespace platform::dispatch
