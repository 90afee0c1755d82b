#pragma once

#include "application/PendingWorkSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::application {

// Runs the main queue on the main thread until an exit is requested, or until
// the event input has closed and nothing has work pending.
class MainLoop {
public:
    static MainLoop& shared();

    // Any thread. Makes run() return `status`; the first request wins.
    void requestExit(int status);
    std::optional<int> exitRequest() const;

    // Any thread. After this, run() ends once idle.
    void noteInputClosed();

    void addPendingWorkSource(std::weak_ptr<PendingWorkSource> source);
    bool hasPendingWork();

    // Wakes run() so that it looks at its state again.
    void wakeUp();

    // Runs on the calling (main) thread. `onIdleEnd` runs when the loop ends
    // because everything is done; its end status is 0.
    int run(const std::function<void()>& onIdleEnd);

    // Forgets exit requests, sources and the closed input (tests).
    void reset();

private:
    mutable std::mutex mutex_;
    std::optional<int> exitStatus_;
    std::vector<std::weak_ptr<PendingWorkSource>> sources_;
    std::atomic<bool> inputClosed_{false};
};

} // namespace platform::application
