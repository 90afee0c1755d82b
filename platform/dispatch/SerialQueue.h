#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::dispatch {

// Scheduling class of a queue. Only a label on this platform: every queue
// runs on an ordinary thread.
enum class QualityOfService { Default, UserInitiated, Utility, Background };

// A serial queue: tasks run one at a time, in the order they were queued, on
// one worker thread that is started by the first async().
// When async() cannot start the worker (std::system_error, std::bad_alloc) or
// cannot queue the task (std::bad_alloc), it throws that exception and the task
// is neither queued nor counted; a later async() tries to start the worker again.
// The destructor lets every queued task run (including tasks queued by those
// tasks) and then joins the worker. Destroying the queue from one of its own
// tasks is allowed: the worker then finishes the remaining tasks on its own.
// A task must not throw.
class SerialQueue {
public:
    explicit SerialQueue(std::string label, QualityOfService qos = QualityOfService::Default);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);

    const std::string& label() const { return label_; }
    QualityOfService qualityOfService() const { return qos_; }

    // True when called from a task running on this queue.
    bool isCurrent() const;

    // Tasks queued or running on any serial queue of the process: background
    // work that may still use what the process would tear down at exit. A task
    // counts until it has returned and has been destroyed.
    static std::size_t tasksInFlight();

private:
    struct State;

    std::string label_;
    QualityOfService qos_;
    std::shared_ptr<State> state_;
    std::mutex threadMutex_;
    std::thread worker_;
    bool started_ = false;
};

} // namespace platform::dispatch
