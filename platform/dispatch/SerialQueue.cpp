/*
 * Runs closures one at a time on a worker thread that the first async() starts. The queue keeps
 * the thread handle, and a shared State holds the task deque, its lock, the wake-up signal and the
 * stop flag. The worker lambda holds its own reference to State, so it can keep draining after the
 * queue object is gone. The destructor sets stopping and then joins the worker, or detaches it
 * when called from the worker itself.
 */
#include "dispatch/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <utility>

#include <pthread.h>

namespace platform::dispatch {
namespace {

// Shared by every queue in the process, so it counts tasks across all queues.
std::atomic<std::size_t> inFlight{0};

} // namespace

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    // Stays default until the worker records its id, so isCurrent() is false on every thread
    // before the first task can run.
    std::thread::id workerId;

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                // Reached with tasks left only when stopping is unset, so after a stop the worker
                // still runs every queued task and exits once the deque is empty.
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
            // Destroys the closure and what it captured before the count drops, so tasksInFlight()
            // never reaches zero while a capture is still alive.
            task = nullptr;
            inFlight.fetch_sub(1);
        }
    }
};

SerialQueue::SerialQueue(std::string label, QualityOfService qos)
    : label_(std::move(label)), qos_(qos), state_(std::make_shared<State>())
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    std::thread worker;
    {
        // Not held while joining: tasks still running may queue more.
        std::lock_guard lock(threadMutex_);
        worker = std::move(worker_);
    }
    // A queue that never got a task never started a thread, so there is nothing to join.
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach(); // the worker holds the state and drains it itself
    } else {
        worker.join();
    }
}

void SerialQueue::async(std::function<void()> task)
{
    if (!task) return;
    {
        // Started before anything is queued, so a failed start leaves nothing behind.
        std::lock_guard lock(threadMutex_);
        if (!started_) {
            // The copy of state_ keeps State alive for a detached worker. The label is cut to 15
            // bytes because a pthread name is limited to 16 bytes, including the terminating NUL.
            worker_ = std::thread([state = state_, name = label_.substr(0, 15)] {
                pthread_setname_np(pthread_self(), name.c_str());
                {
                    std::lock_guard stateLock(state->mutex);
                    state->workerId = std::this_thread::get_id();
                }
                state->run();
            });
            started_ = true;
        }
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        inFlight.fetch_add(1); // under the lock: the worker cannot take the task before it counts
    }
    state_->wake.notify_one();
}

std::size_t SerialQueue::tasksInFlight() { return inFlight.load(); }

bool SerialQueue::isCurrent() const
{
    std::lock_guard lock(state_->mutex);
    return state_->workerId == std::this_thread::get_id();
}

} // namespace platform::dispatch
