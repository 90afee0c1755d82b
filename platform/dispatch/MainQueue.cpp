/*
 * Implements the main-thread task queue as a mutex-guarded deque, with one condition variable
 * signalled both for new tasks and for wake requests.
 */
#include "dispatch/MainQueue.h"

#include <utility>

namespace platform::dispatch {

MainQueue& MainQueue::shared()
{
    static MainQueue queue;
    return queue;
}

void MainQueue::async(std::function<void()> task)
{
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

bool MainQueue::runOne(std::chrono::milliseconds timeout)
{
    std::function<void()> task;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return wakeRequested_ || !tasks_.empty(); });
        // A wake request is cleared only here, when no task is waiting; while tasks are queued the
        // flag stays set, and a later runOne on an empty queue returns at once.
        if (tasks_.empty()) {
            wakeRequested_ = false;
            return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

std::size_t MainQueue::drain()
{
    // Counts first and pops one task per lock, so tasks queued by the running tasks wait for the
    // next drain, and if another thread empties the queue the loop stops early.
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        count = tasks_.size();
    }
    std::size_t ran = 0;
    for (; ran < count; ++ran) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
    return ran;
}

void MainQueue::wakeUp()
{
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
    }
    changed_.notify_all();
}

std::size_t MainQueue::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace platform::dispatch
