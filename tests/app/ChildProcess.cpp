/*
 * Runs a helper executable as a child process with its standard input, output and error on pipes,
 * and builds throwaway bundle directories for it to run from. The constructor forks and execs.
 * writeInput and closeInput feed standard input, and pump polls both output pipes and appends to
 * the buffered text until each pipe ends. waitForOutput and wait loop over pump under a two-minute
 * deadline. wait reaps the child once and caches the result; the destructor and sendSignal check
 * that cache so they never signal or reap a child that was already waited for.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace plovex::testing {
namespace {

constexpr auto safetyNet = std::chrono::minutes(2);

void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments)
{
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; the copies dup2 makes onto the
    // standard descriptors do not carry the flag, so they survive execv.
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers refer into argv's strings, which stay alive until execv replaces the child's
    // image.
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(inPipe[0], STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // The child starts with an empty signal mask, so signals the test program blocks still
        // reach the executed program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    err_ = errPipe[0];
    ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess()
{
    // A child that was never waited for is killed and reaped so that no process or zombie outlives
    // the object.
    if (!result_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
}

void ChildProcess::writeInput(const std::string& text)
{
    std::size_t written = 0;
    while (in_ >= 0 && written < text.size()) {
        const ssize_t count = ::write(in_, text.data() + written, text.size() - written);
        if (count < 0) {
            // An interrupted write is retried; any other error drops the rest of the text.
            if (errno == EINTR) continue;
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

void ChildProcess::closeInput() { closeFd(in_); }

bool ChildProcess::pump()
{
    pollfd fds[2];
    nfds_t count = 0;
    if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
    if (count == 0) return false;
    // The one-second timeout returns true, so callers regain control often enough to check their
    // deadlines; a poll error does the same.
    if (::poll(fds, count, 1000) <= 0) return true;
    for (nfds_t i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // isOut is computed before the descriptor can be closed and set to -1, so it still tells
        // which buffer to use.
        const bool isOut = fds[i].fd == out_;
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            closeFd(isOut ? out_ : err_);
        } else {
            (isOut ? outText_ : errText_).append(buffer, static_cast<std::size_t>(n));
        }
    }
    return true;
}

bool ChildProcess::waitForOutput(const std::string& marker)
{
    // Returns false if both streams end first or if the two-minute safety net passes without the
    // marker appearing.
    const auto deadline = std::chrono::steady_clock::now() + safetyNet;
    while (outText_.find(marker) == std::string::npos) {
        if (!pump() || std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

void ChildProcess::sendSignal(int signalNumber)
{
    if (pid_ > 0 && !result_) ::kill(pid_, signalNumber);
}

ProcessResult ChildProcess::wait()
{
    if (result_) return *result_;
    const auto deadline = std::chrono::steady_clock::now() + safetyNet;
    while (pump()) {
        // When the deadline passes, the child is killed, and the waitpid below then reaps it.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    ProcessResult result;
    // A status that is neither exit nor signal leaves exitStatus at -1 and terminatingSignal at 0.
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.terminatingSignal = WTERMSIG(status);
    result.out = outText_;
    result.err = errText_;
    result_ = result;
    return result;
}

ProcessResult ChildProcess::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                const std::string& input)
{
    ChildProcess child(executable, arguments);
    child.writeInput(input);
    child.closeInput();
    return child.wait();
}

TemporaryBundle::TemporaryBundle(const std::filesystem::path& executable, const std::optional<std::string>& script)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "plovex-bundle-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern string becomes the name of the
    // directory it created.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    executable_ = directory_ / executable.filename();
    std::filesystem::copy_file(executable, executable_);
    if (script) {
        std::ofstream file(directory_ / "main.jsbundle", std::ios::binary);
        file << *script;
    }
}

TemporaryBundle::~TemporaryBundle()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(directory_, error);
}

} // namespace plovex::testing
