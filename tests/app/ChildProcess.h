#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plovex::testing {

struct ProcessResult {
    int exitStatus = -1; // -1 when ended by a signal
    int terminatingSignal = 0;
    std::string out;
    std::string err;
};

// A child process with piped standard streams. A safety net kills it after
// two minutes so that a hung child cannot hang the test run.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void writeInput(const std::string& text);
    void closeInput();
    // Reads output until standard output contains `marker`; false if the
    // process ended first.
    bool waitForOutput(const std::string& marker);
    void sendSignal(int signalNumber);
    ProcessResult wait();

    // Runs to the end with `input` on standard input (then closed).
    static ProcessResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                             const std::string& input = {});

private:
    bool pump(); // reads what is available; false once both streams ended

    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
    std::optional<ProcessResult> result_;
};

// A temporary application bundle: a copy of an executable, optionally with a
// main.jsbundle beside it. Removed when it goes.
class TemporaryBundle {
public:
    TemporaryBundle(const std::filesystem::path& executable, const std::optional<std::string>& script);
    ~TemporaryBundle();
    TemporaryBundle(const TemporaryBundle&) = delete;
    TemporaryBundle& operator=(const TemporaryBundle&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& executable() const { return executable_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path executable_;
};

} // namespace plovex::testing
