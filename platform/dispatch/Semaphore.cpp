#include "dispatch/Semaphore.h"

#include <stdexcept>

namespace platform::dispatch {

Semaphore::Semaphore(long count) : count_(count)
{
    if (count < 0) throw std::invalid_argument("a semaphore cannot start with a negative count");
}

void Semaphore::signal()
{
    // Notified under the lock: a waiter may destroy the semaphore as soon as
    // its wait() returns, which cannot happen before the lock is released.
    std::lock_guard lock(mutex_);
    ++count_;
    available_.notify_one();
}

void Semaphore::wait()
{
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

} // namespace platform::dispatch
