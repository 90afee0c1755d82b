/*
 * Runs a poll loop on its own thread over a stop eventfd, the signalfd and the input descriptor.
 * Input bytes are gathered into lines and handed to the callbacks. The destructor writes to the
 * eventfd to end the loop, then joins the thread.
 */
#include "application/EventReader.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace platform::application {

EventReader::EventReader(int inputFd, int signalFd, Callbacks callbacks)
    : inputFd_(inputFd), signalFd_(signalFd), stopFd_(::eventfd(0, EFD_CLOEXEC)), callbacks_(std::move(callbacks))
{
    if (stopFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
}

EventReader::~EventReader()
{
    const std::uint64_t one = 1;
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {}
    // Joined before the eventfd is closed, so the thread never polls a closed descriptor.
    thread_.join();
    ::close(stopFd_);
}

void EventReader::run()
{
    std::string pending;
    bool discarding = false;
    // A negative input descriptor counts as already closed and is reported at once.
    bool inputOpen = inputFd_ >= 0;
    if (!inputOpen && callbacks_.inputClosed) callbacks_.inputClosed();
    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {stopFd_, POLLIN, 0};
        const nfds_t signalIndex = signalFd_ >= 0 ? count : 99;
        if (signalFd_ >= 0) fds[count++] = {signalFd_, POLLIN, 0};
        const nfds_t inputIndex = inputOpen ? count : 99;
        if (inputOpen) fds[count++] = {inputFd_, POLLIN, 0};

        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins over any input or signal that is ready in the same wakeup.
        if (fds[0].revents) return;
        if (signalIndex != 99 && (fds[signalIndex].revents & POLLIN)) readSignal();
        // Any revents, including hang-up or error, leads to a read; a zero-byte read or a failing
        // read then closes the input.
        if (inputIndex != 99 && fds[inputIndex].revents) {
            if (!readInput(pending, discarding)) {
                inputOpen = false;
                // A last line without a newline is still delivered. After this, only the stop
                // eventfd and the signalfd are polled.
                if (!pending.empty() && callbacks_.line) callbacks_.line(std::move(pending));
                pending.clear();
                if (callbacks_.inputClosed) callbacks_.inputClosed();
            }
        }
    }
}

bool EventReader::readInput(std::string& pending, bool& discarding)
{
    char buffer[4096];
    const ssize_t count = ::read(inputFd_, buffer, sizeof buffer);
    // EINTR and EAGAIN keep the input open; any other error is treated like end of input.
    if (count < 0) return errno == EINTR || errno == EAGAIN;
    if (count == 0) return false;
    for (ssize_t i = 0; i < count; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
            if (!discarding && callbacks_.line) callbacks_.line(std::move(pending));
            pending.clear();
            discarding = false;
        } else if (!discarding) {
            // With the 65536-byte limit, a line of exactly 65536 bytes is delivered. A 65537th
            // byte drops the line and everything up to the next newline, even across reads.
            if (pending.size() >= maximumLineLength) {
                pending.clear();
                discarding = true;
                if (callbacks_.overlongLine) callbacks_.overlongLine();
            } else {
                pending.push_back(c);
            }
        }
    }
    return true;
}

void EventReader::readSignal()
{
    signalfd_siginfo info{};
    const ssize_t count = ::read(signalFd_, &info, sizeof info);
    if (count == static_cast<ssize_t>(sizeof info) && callbacks_.signal)
        callbacks_.signal(static_cast<int>(info.ssi_signo));
}

} // namespace platform::application
