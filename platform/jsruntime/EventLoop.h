#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::jsruntime {

// A run loop for one thread: a FIFO of posted tasks plus timers on the monotonic clock.
// post() and the idle queries may be called from any thread; timers are managed from
// the loop's own thread only. A KeepAlive marks outstanding work that is neither a task
// nor a timer (for example a native call whose answer is still to come).
class EventLoop {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Queues a task; false (and the task is dropped unrun) once the loop has stopped.
    bool post(Task task);

    // Makes the calling thread the loop's thread ahead of run().
    void attachToCurrentThread();
    // Runs tasks and timers on the calling thread until stop() is called.
    void run();
    // Makes run() return after the task in progress; later posts are refused.
    void stop();
    bool isLoopThread() const;

    TimerId addTimer(Clock::duration delay, std::optional<Clock::duration> interval, Task callback);
    bool cancelTimer(TimerId id);

    // True while tasks are queued or running, timers are set or keep-alive counts are held.
    bool hasPendingWork() const;
    void waitUntilIdle() const;
    bool waitUntilIdleFor(Clock::duration timeout) const;
    // Called on the loop thread each time a task or timer leaves the loop without work.
    void setIdleHandler(Task handler);

private:
    friend class KeepAlive;

    struct Timer {
        TimerId id;
        std::optional<Clock::duration> interval;
        Task callback;
    };

    bool pendingLocked() const;
    // Each runs one unit of work and leaves the loop marked busy; finishWork() clears that.
    bool runDueTimer(std::unique_lock<std::mutex>& lock);
    bool runTask(std::unique_lock<std::mutex>& lock);
    void finishWork(std::unique_lock<std::mutex>& lock);
    void retain();
    void release();

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable std::condition_variable idle_;
    std::deque<Task> tasks_;
    std::multimap<Clock::time_point, Timer> timers_;
    std::map<TimerId, Clock::time_point> timerDeadlines_;
    TimerId nextTimerId_ = 1;
    long keepAlive_ = 0;
    bool busy_ = false;
    bool stopped_ = false;
    std::thread::id loopThread_;
    Task idleHandler_;
};

// Holds the loop busy while this token or a copy of it lives, from any thread. A loop
// that is gone (or stopped) by then is left alone.
class KeepAlive {
public:
    explicit KeepAlive(const std::shared_ptr<EventLoop>& loop);

private:
    struct Hold {
        explicit Hold(const std::shared_ptr<EventLoop>& loop);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        std::weak_ptr<EventLoop> loop;
    };
    std::shared_ptr<const Hold> hold_;
};

} // namespace platform::jsruntime
