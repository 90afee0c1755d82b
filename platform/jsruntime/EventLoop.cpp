/*
 * A single-threaded task and timer loop that other threads feed. post, addTimer, cancelTimer,
 * retain and release change the queue, the timer map and the keep-alive count under mutex_, and
 * wake the loop through wake_. run takes at most one task and one due timer per turn, running each
 * with the lock released; finishWork may then call the idle handler, and it notifies idle_.
 * Waiters on idle_ return once nothing is busy, queued, scheduled or retained, or once the loop
 * has stopped. timerDeadlines_ maps each live timer id to its key in timers_, so cancelTimer can
 * find it.
 */
#include "jsruntime/EventLoop.h"

#include <utility>
#include <vector>

namespace platform::jsruntime {

bool EventLoop::post(Task task)
{
    {
        std::lock_guard lock(mutex_);
        // Once stopped, tasks are refused and stay with the caller.
        if (stopped_) return false;
        tasks_.push_back(std::move(task));
    }
    // Notified after the lock is released, so the woken loop does not block on the mutex at once.
    wake_.notify_one();
    return true;
}

void EventLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    // Waiters for idleness are woken too, since waitUntilIdle returns once the loop is stopped.
    idle_.notify_all();
}

bool EventLoop::isLoopThread() const
{
    std::lock_guard lock(mutex_);
    return loopThread_ == std::this_thread::get_id();
}

void EventLoop::attachToCurrentThread()
{
    std::lock_guard lock(mutex_);
    loopThread_ = std::this_thread::get_id();
}

void EventLoop::run()
{
    std::unique_lock lock(mutex_);
    // Recorded so that isLoopThread is true for code running inside tasks.
    loopThread_ = std::this_thread::get_id();
    while (!stopped_) {
        // At most one task and one due timer per turn, so neither can starve the other.
        bool worked = false;
        if (runTask(lock)) {
            finishWork(lock);
            worked = true;
        }
        if (!stopped_ && runDueTimer(lock)) {
            finishWork(lock);
            worked = true;
        }
        if (worked || stopped_) continue;
        // With timers pending, the loop sleeps only until the earliest deadline; a post or a new
        // timer wakes it sooner.
        if (timers_.empty())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, timers_.begin()->first);
    }

    // Whatever is left is dropped unrun; tasks never own engine values, so destroying
    // them here is safe.
    std::deque<Task> tasks = std::move(tasks_);
    // Moved into locals, so the tasks and callbacks are destroyed at the end of run, after the
    // lock is released.
    std::multimap<Clock::time_point, Timer> timers = std::move(timers_);
    tasks_.clear();
    timers_.clear();
    timerDeadlines_.clear();
    // Zeroing the count lets pendingLocked report nothing pending.
    keepAlive_ = 0;
    lock.unlock();
    idle_.notify_all();
}

bool EventLoop::runTask(std::unique_lock<std::mutex>& lock)
{
    if (tasks_.empty()) return false;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // Set before unlocking, so a waiter does not see an idle loop while this task runs with an
    // empty queue.
    busy_ = true;
    lock.unlock();
    task();
    // The task is destroyed before the lock is taken again, so its captures are released without
    // holding mutex_.
    task = nullptr;
    lock.lock();
    return true;
}

void EventLoop::finishWork(std::unique_lock<std::mutex>& lock)
{
    // The idle handler runs before waiters learn that the loop is idle.
    if (!stopped_ && idleHandler_ && tasks_.empty() && timers_.empty() && keepAlive_ == 0) {
        Task handler = idleHandler_;
        lock.unlock();
        handler();
        handler = nullptr;
        lock.lock();
    }
    busy_ = false;
    idle_.notify_all();
}

bool EventLoop::runDueTimer(std::unique_lock<std::mutex>& lock)
{
    if (timers_.empty()) return false;
    const auto now = Clock::now();
    auto due = timers_.begin();
    // timers_ is ordered by deadline, so only its first entry needs checking.
    if (due->first > now) return false;

    Timer timer = std::move(due->second);
    timers_.erase(due);
    Task callback;
    if (timer.interval) {
        // Rescheduled before it runs, so the callback may cancel its own timer.
        callback = timer.callback;
        // The next deadline counts from now, not from the missed one, so a late interval timer
        // does not fire in bursts; e.g. a 10 ms interval run at 25 ms is due next at 35 ms.
        const auto next = now + *timer.interval;
        // The deadline is updated to the new key so cancelTimer can still find the rescheduled
        // entry.
        timerDeadlines_[timer.id] = next;
        timers_.emplace(next, std::move(timer));
    } else {
        timerDeadlines_.erase(timer.id);
        callback = std::move(timer.callback);
    }
    busy_ = true;
    lock.unlock();
    callback();
    callback = nullptr;
    lock.lock();
    return true;
}

EventLoop::TimerId EventLoop::addTimer(Clock::duration delay, std::optional<Clock::duration> interval, Task callback)
{
    std::lock_guard lock(mutex_);
    const TimerId id = nextTimerId_++;
    // After stop an id is still handed out but nothing is stored, so cancelTimer on it returns
    // false.
    if (stopped_) return id;
    const auto deadline = Clock::now() + delay;
    timers_.emplace(deadline, Timer{id, interval, std::move(callback)});
    timerDeadlines_[id] = deadline;
    wake_.notify_one();
    return id;
}

bool EventLoop::cancelTimer(TimerId id)
{
    // The cancelled callback is moved here and destroyed after the lock is released.
    Task dropped;
    {
        std::lock_guard lock(mutex_);
        auto found = timerDeadlines_.find(id);
        if (found == timerDeadlines_.end()) return false;
        // Several timers may share one deadline; matching the id picks the right entry.
        auto [first, last] = timers_.equal_range(found->second);
        for (auto it = first; it != last; ++it) {
            if (it->second.id == id) {
                dropped = std::move(it->second.callback);
                timers_.erase(it);
                break;
            }
        }
        timerDeadlines_.erase(found);
    }
    // Cancelling may leave the loop idle, so waiters are told; the loop is woken to work out its
    // wait again.
    idle_.notify_all();
    wake_.notify_one();
    return true;
}

void EventLoop::retain()
{
    std::lock_guard lock(mutex_);
    ++keepAlive_;
}

void EventLoop::release()
{
    {
        std::lock_guard lock(mutex_);
        // A release without a matching retain leaves the count at zero.
        if (keepAlive_ > 0) --keepAlive_;
    }
    idle_.notify_all();
    wake_.notify_one();
}

// Copies of a KeepAlive share one Hold, so the loop is retained once and released when the last
// copy goes.
KeepAlive::KeepAlive(const std::shared_ptr<EventLoop>& loop) : hold_(std::make_shared<const Hold>(loop)) {}

KeepAlive::Hold::Hold(const std::shared_ptr<EventLoop>& loop) : loop(loop) { loop->retain(); }

KeepAlive::Hold::~Hold()
{
    // If the loop is already destroyed, there is nothing to release.
    if (auto alive = loop.lock()) alive->release();
}

// busy_ covers a task, timer or idle handler that is running while the queues look empty.
bool EventLoop::pendingLocked() const { return busy_ || !tasks_.empty() || !timers_.empty() || keepAlive_ > 0; }

bool EventLoop::hasPendingWork() const
{
    std::lock_guard lock(mutex_);
    return pendingLocked();
}

void EventLoop::waitUntilIdle() const
{
    std::unique_lock lock(mutex_);
    // The predicate is checked again on every wake-up, so a spurious wake-up cannot end the wait
    // early.
    idle_.wait(lock, [this] { return stopped_ || !pendingLocked(); });
}

bool EventLoop::waitUntilIdleFor(Clock::duration timeout) const
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return stopped_ || !pendingLocked(); });
}

void EventLoop::setIdleHandler(Task handler)
{
    std::lock_guard lock(mutex_);
    idleHandler_ = std::move(handler);
}

} // namespace platform::jsruntime
