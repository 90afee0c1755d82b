#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace plovex::testing {

// Binds a Unix socket at `path` and closes it; the socket file stays. Throws when it cannot.
void makeSocketFile(const std::filesystem::path& path);

// Opens the other end of a FIFO (`flags`: O_RDONLY or O_WRONLY) without waiting and closes it,
// so that whoever waits in open() on it goes on.
void openOtherEnd(const std::filesystem::path& fifo, int flags);

// Guards a call that might wait in open() on a FIFO: when `limit` passes before stop(), it opens
// the FIFO's other end, so that a call that blocks fails the test instead of hanging it.
class FifoWatchdog {
public:
    FifoWatchdog(std::filesystem::path fifo, int otherEndFlags,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch; true when the limit passed first, that is when the guarded call blocked.
    bool stop();

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace plovex::testing
