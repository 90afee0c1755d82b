#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::dispatch {

// The process-wide queue of tasks for the main thread. Any thread may queue
// tasks; the application loop runs them on the main thread with runOne() or
// drain(). Tasks run in FIFO order, one at a time, outside the queue's lock,
// so a task may queue further tasks.
class MainQueue {
public:
    static MainQueue& shared();

    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    void async(std::function<void()> task);

    // Waits up to `timeout` for a task and runs it. Returns false when no task
    // ran: the timeout passed or wakeUp() was called.
    bool runOne(std::chrono::milliseconds timeout);

    // Runs the tasks queued at the moment of the call (not those they queue).
    // Returns how many ran.
    std::size_t drain();

    // Makes a waiting (or the next) runOne() return early.
    void wakeUp();

    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool wakeRequested_ = false;
};

} // namespace platform::dispatch
