#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plovex::testing {

// How a child process ended and what it wrote.
struct ProcessResult {
    std::optional<int> exitStatus; // set when it exited (127 when it could not be started)
    std::optional<int> signal;     // set when a signal ended it
    bool timedOut = false;         // it outlived its timeout and was killed
    std::string out;
    std::string err;
    // Peak resident memory. The kernel carries the test process's own peak over exec, so
    // this never reads below that.
    long maxRssKiB = 0;

    bool succeeded() const { return exitStatus == 0; }
    // The lines it wrote to standard output.
    std::vector<std::string> lines() const;
};

struct ProcessOptions {
    // Written to standard input, which is then closed. Without it, standard input stays
    // open for writeInput() until closeInput().
    std::optional<std::string> input;
    // A safety net: the process is killed when it runs longer.
    std::chrono::milliseconds timeout = std::chrono::minutes(4);
    // The process leads a process group of its own, killed as a whole at the end.
    bool ownProcessGroup = false;
};

// A program started from an argument vector (argv[0] is looked up in PATH when it has
// no slash; nothing passes through a shell), with piped standard streams that a
// thread of its own keeps flowing. A child still running when the object goes is killed.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, ProcessOptions options = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;

    pid_t pid() const;
    // Queues text for standard input; ignored once input is closed or the process ended.
    void writeInput(const std::string& text);
    // Closes standard input once the queued text is written.
    void closeInput();
    // Waits until standard output contains `marker`; false if the process ended or its
    // timeout passed first.
    bool waitForOutput(const std::string& marker);
    // True once the process has ended (it is reaped by wait()).
    bool hasEnded() const;
    // Sends a signal (to the whole group with ownProcessGroup) unless the process has been
    // reaped; true when it was sent.
    bool sendSignal(int signalNumber);
    // What it has written so far.
    std::string outputSoFar() const;
    std::string errorSoFar() const;
    // Waits for the end (killing the process at its timeout) and answers how it ended.
    ProcessResult wait();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Starts `argv`, writes options.input (or nothing) to its standard input, closes it, and
// waits for the end.
ProcessResult runProcess(std::vector<std::string> argv, ProcessOptions options = {});

// The executable `name` as PATH finds it.
std::optional<std::filesystem::path> findProgram(const std::string& name);

} // namespace plovex::testing
