#pragma once

#include <condition_variable>
#include <mutex>

namespace platform::dispatch {

// A counting semaphore. wait() blocks until the count is above zero and then
// takes one; signal() adds one and wakes one waiter. Signal and wait may
// happen on different threads, in either order.
class Semaphore {
public:
    // Throws std::invalid_argument for a negative count.
    explicit Semaphore(long count);

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long count_;
};

} // namespace platform::dispatch
