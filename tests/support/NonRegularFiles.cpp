/*
 * Makes non-regular files for tests: a leftover Unix socket file, and a watchdog thread that
 * unblocks an open() on a FIFO. FifoWatchdog's thread waits on stopped_ until stop() sets
 * stopping_ or the limit passes. Only when the limit passes does it set fired_ and open the FIFO's
 * other end; stop() joins the thread and reports fired_.
 */
#include "NonRegularFiles.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace plovex::testing {

void makeSocketFile(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof address.sun_path) throw std::length_error("socket path too long: " + name);
    // The length check leaves room for the terminating zero, which the zero-initialised address
    // already holds.
    name.copy(address.sun_path, name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd);
    if (bound != 0) throw std::system_error(error, std::generic_category(), "cannot bind a socket at " + name);
}

void openOtherEnd(const std::filesystem::path& fifo, int flags)
{
    // O_NONBLOCK keeps this open from waiting itself. If the open fails, nothing is closed and
    // nothing is reported.
    const int fd = ::open(fifo.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

FifoWatchdog::FifoWatchdog(std::filesystem::path fifo, int otherEndFlags, std::chrono::milliseconds limit)
{
    thread_ = std::thread([this, fifo = std::move(fifo), otherEndFlags, limit] {
        {
            std::unique_lock lock(mutex_);
            if (stopped_.wait_for(lock, limit, [this] { return stopping_; })) return;
        }
        fired_ = true;
        openOtherEnd(fifo, otherEndFlags);
    });
}

FifoWatchdog::~FifoWatchdog() { stop(); }

bool FifoWatchdog::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // A second call, or the destructor after stop(), finds the thread already joined and just
    // answers fired_ again.
    if (thread_.joinable()) thread_.join();
    return fired_;
}

} // namespace plovex::testing
