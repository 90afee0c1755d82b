#pragma once

#include <functional>
#include <string>
#include <thread>

namespace platform::application {

// Reads operating-system events on its own thread: lines from an input file
// descriptor and termination signals from a signalfd. Callbacks run on the
// reader thread.
class EventReader {
public:
    struct Callbacks {
        std::function<void(std::string line)> line;
        std::function<void()> inputClosed;
        std::function<void(int signalNumber)> signal;
        // A line longer than maximumLineLength was dropped whole.
        std::function<void()> overlongLine;
    };

    // `signalFd` may be -1. The reader does not own either descriptor.
    EventReader(int inputFd, int signalFd, Callbacks callbacks);
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // Longest line accepted; a longer one is never delivered, not even in part.
    static constexpr std::size_t maximumLineLength = 64 * 1024;

private:
    void run();
    bool readInput(std::string& pending, bool& discarding);
    void readSignal();

    int inputFd_;
    int signalFd_;
    int stopFd_;
    Callbacks callbacks_;
    std::thread thread_;
};

} // namespace platform::application
