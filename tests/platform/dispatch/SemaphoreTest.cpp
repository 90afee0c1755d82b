#include "dispatch/Semaphore.h"

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform::dispatch {
namespace {

TEST(Semaphore, SignalBeforeWaitDoesNotBlock)
{
    Semaphore semaphore(0);
    semaphore.signal();
    semaphore.wait();
    SUCCEED();
}

TEST(Semaphore, InitialCountIsTakenByWaits)
{
    Semaphore semaphore(2);
    semaphore.wait();
    semaphore.wait();
    SUCCEED();
}

TEST(Semaphore, RefusesANegativeCount) { EXPECT_THROW(Semaphore(-1), std::invalid_argument); }

TEST(Semaphore, HandsOffWorkDoneOnAnotherThread)
{
    Semaphore semaphore(0);
    std::vector<int> produced;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) produced.push_back(i);
        semaphore.signal();
    });
    semaphore.wait();
    EXPECT_EQ(produced.size(), 100u);
    producer.join();
}

TEST(Semaphore, MayBeDestroyedAsSoonAsWaitReturns)
{
    for (int i = 0; i < 200; ++i) {
        auto semaphore = std::make_unique<Semaphore>(0);
        std::thread signaller([raw = semaphore.get()] { raw->signal(); });
        semaphore->wait();
        semaphore.reset();
        signaller.join();
    }
}

TEST(Semaphore, EverySignalReleasesOneWaiter)
{
    Semaphore semaphore(0);
    Semaphore finished(0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back([&] {
            semaphore.wait();
            finished.signal();
        });
    }
    for (int i = 0; i < 8; ++i) semaphore.signal();
    for (int i = 0; i < 8; ++i) finished.wait();
    for (auto& waiter : waiters) waiter.join();
}

} // namespace
} // namespace platform::dispatch
