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
    };

    // `signalFd` may be -1. The reader does not own either descriptor.
    EventReader(int inputFd, int signalFd, Callbacks callbacks);
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // Longest line accepted; longer ones are reported as lines of their first
    // part followed by the rest being dropped.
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
