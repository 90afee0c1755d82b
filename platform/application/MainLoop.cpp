/*
 * Drives the shared main queue until an exit status is requested or, once input has closed, no
 * registered source reports pending work. The exit status and the sources share one mutex, while
 * inputClosed_ is atomic so any thread can set it. Each change of state calls wakeUp, so a waiting
 * runOne returns and the loop looks again.
 */
#include "application/MainLoop.h"

#include "dispatch/MainQueue.h"

#include <chrono>

namespace platform::application {

MainLoop& MainLoop::shared()
{
    static MainLoop loop;
    return loop;
}

void MainLoop::requestExit(int status)
{
    {
        std::lock_guard lock(mutex_);
        // A later request never replaces the first status.
        if (!exitStatus_) exitStatus_ = status;
    }
    wakeUp();
}

std::optional<int> MainLoop::exitRequest() const
{
    std::lock_guard lock(mutex_);
    return exitStatus_;
}

void MainLoop::noteInputClosed()
{
    inputClosed_ = true;
    wakeUp();
}

void MainLoop::addPendingWorkSource(std::weak_ptr<PendingWorkSource> source)
{
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
}

bool MainLoop::hasPendingWork()
{
    // Strong references are gathered under the lock but queried after it, so a source's
    // hasPendingWork never runs while the mutex is held.
    std::vector<std::shared_ptr<PendingWorkSource>> live;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(sources_, [](const auto& source) { return source.expired(); });
        for (const auto& source : sources_) {
            if (auto strong = source.lock()) live.push_back(std::move(strong));
        }
    }
    for (const auto& source : live) {
        if (source->hasPendingWork()) return true;
    }
    return false;
}

void MainLoop::wakeUp() { dispatch::MainQueue::shared().wakeUp(); }

int MainLoop::run(const std::function<void()>& onIdleEnd)
{
    using namespace std::chrono_literals;
    auto& queue = dispatch::MainQueue::shared();
    for (;;) {
        if (auto status = exitRequest()) return *status;
        if (queue.runOne(50ms)) continue;
        if (!inputClosed_ || hasPendingWork()) continue;
        // Nothing ran during the wait and nothing is pending: one last look at
        // the queue closes the gap between the two checks.
        if (queue.runOne(0ms)) continue;
        if (onIdleEnd) onIdleEnd();
        // onIdleEnd may itself request an exit, and that status then replaces 0.
        if (auto status = exitRequest()) return *status;
        return 0;
    }
}

void MainLoop::reset()
{
    std::lock_guard lock(mutex_);
    exitStatus_.reset();
    sources_.clear();
    inputClosed_ = false;
}

} // namespace platform::application
