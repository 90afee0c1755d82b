/*
 * Runs a program through posix_spawnp with its three standard streams on pipes, and keeps them
 * flowing on one I/O thread (pump) that writes queued input, appends output to strings and detects
 * the end through a pidfd, or by checking waitid every 10 ms when no pidfd could be opened. Public
 * methods only change the shared State under its mutex and wake the thread through an eventfd,
 * while waiters sleep on a condition variable that the thread signals on each read and at the end.
 * wait() joins the thread, reaps the child with wait4 and caches a ProcessResult, and every later
 * accessor reads from that cache. A failed spawn caches a result with exit status 127 and starts
 * no thread.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace plovex::testing {
namespace {

// errno is read at the call site by default; posix_spawn functions return their error code instead
// of setting errno, so those callers pass it explicitly.
[[noreturn]] void fail(const std::string& what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Owns one descriptor and closes it on reset or destruction; move-only, with -1 meaning none.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe makePipe()
{
    int fds[2];
    // O_CLOEXEC keeps the original pipe ends out of the child. Only the dup2 copies on fds 0 to 2
    // survive exec, so the child never holds the write end of its own stdin, and EOF can reach it.
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
    return {Fd(fds[0]), Fd(fds[1])};
}

// The I/O thread's read and write loops rely on EAGAIN to stop, not on blocking.
void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        if (const int error = posix_spawn_file_actions_init(&actions)) fail("posix_spawn_file_actions_init", error);
        // When the second init fails, the destructor will not run, so the first object is
        // destroyed here before throwing.
        if (const int error = posix_spawnattr_init(&attributes)) {
            posix_spawn_file_actions_destroy(&actions);
            fail("posix_spawnattr_init", error);
        }
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

// Kept on the heap so the I/O thread's `this` stays valid when a ChildProcess is moved.
struct ChildProcess::State {
    std::vector<std::string> argv;
    ProcessOptions options;
    // Set once at start; waitForOutput and wait share it as an absolute limit.
    std::chrono::steady_clock::time_point deadline;
    pid_t pid = -1;
    Fd in, out, err, exited, wake; // `exited` is a pidfd; `wake` an eventfd
    std::thread io;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string pendingInput;
    bool closeInputRequested = false;
    std::string outText, errText;
    bool ended = false;
    bool timedOut = false;
    std::optional<ProcessResult> result;

    void start();
    void pump();
    void wakeIo() const
    {
        const std::uint64_t one = 1;
        // Adding 1 to the eventfd counter makes the thread's poll return; the write result is not
        // needed.
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }
    // With ownProcessGroup the child's pid is also its group id, so a negative pid signals the
    // whole group.
    bool signal(int signalNumber) const { return ::kill(options.ownProcessGroup ? -pid : pid, signalNumber) == 0; }
};

void ChildProcess::State::start()
{
    if (argv.empty()) throw std::invalid_argument("ChildProcess needs a program");
    Pipe input = makePipe();
    Pipe output = makePipe();
    Pipe error = makePipe();
    wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) fail("eventfd");

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, error.write.get(), STDERR_FILENO);
    // The child starts with no signal blocked and the usual dispositions, whatever
    // the test process does with them.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, number);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // A group id of 0 makes the child the leader of a new group whose id is its own pid.
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> pointers;
    // posix_spawnp takes non-const pointers; they point into argv, which is not changed
    // afterwards.
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    deadline = std::chrono::steady_clock::now() + options.timeout;
    const int status = ::posix_spawnp(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ);
    // The result is cached at once, so wait(), the destructor and sendSignal all treat the process
    // as finished and reaped.
    if (status != 0) {
        pid = -1;
        ended = true;
        ProcessResult failed;
        failed.exitStatus = 127;
        failed.err = "cannot start " + argv[0] + ": " + std::strerror(status) + "\n";
        result = failed;
        return;
    }

    in = std::move(input.write);
    out = std::move(output.read);
    err = std::move(error.read);
    try {
        setNonBlocking(in.get());
        setNonBlocking(out.get());
        setNonBlocking(err.get());
        // If pidfd_open fails it returns -1, leaving `exited` empty.
        exited = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); // without it, pump() polls
        // Given input means stdin closes once it has been written; an empty string closes stdin
        // right away.
        if (options.input) {
            pendingInput = *options.input;
            closeInputRequested = true;
        }
        io = std::thread([this] { pump(); });
    } catch (...) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        throw;
    }
}

// The I/O thread: writes queued input, reads both outputs, and notices the end. Only
// this thread writes to the child, with SIGPIPE blocked here, so a child that stops
// reading costs an EPIPE and not the test process.
void ChildProcess::State::pump()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    char buffer[1 << 16];
    const auto readFrom = [&](Fd& fd, std::string& text) {
        for (;;) {
            const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
            if (count > 0) {
                std::lock_guard lock(mutex);
                text.append(buffer, static_cast<std::size_t>(count));
                changed.notify_all();
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) return;
            fd.reset(); // end of file, or an error
            return;
        }
    };
    const auto writeInput = [&] {
        std::unique_lock lock(mutex);
        while (!pendingInput.empty()) {
            const ssize_t count = ::write(in.get(), pendingInput.data(), pendingInput.size());
            if (count > 0) {
                pendingInput.erase(0, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EAGAIN) return;
            // With SIGPIPE blocked, EPIPE leaves a SIGPIPE pending on this thread; a zero-timeout
            // sigtimedwait consumes it.
            if (count < 0 && errno == EPIPE) {
                const timespec now{};
                while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {}
            }
            pendingInput.clear(); // the child stopped reading
            in.reset();
            return;
        }
    };
    const auto childEnded = [&] {
        // With a pidfd, poll reports the end, so no waitid check is needed.
        if (exited) return false; // poll() reports it
        siginfo_t info{};
        // WNOWAIT leaves the child unreaped so that wait4 in wait() can still collect its status
        // and rusage.
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };

    for (;;) {
        {
            std::lock_guard lock(mutex);
            // stdin closes only after every queued byte is written and a close has been requested.
            if (in && pendingInput.empty() && closeInputRequested) in.reset();
        }
        if (in) writeInput();
        bool wantWrite = false;
        {
            std::lock_guard lock(mutex);
            // POLLOUT is watched only while input is pending; a writable pipe would otherwise wake
            // poll over and over.
            wantWrite = in && !pendingInput.empty();
        }
        pollfd fds[5];
        nfds_t count = 0;
        const auto add = [&](const Fd& fd, short events) {
            if (fd) fds[count++] = {fd.get(), events, 0};
        };
        add(out, POLLIN);
        add(err, POLLIN);
        if (wantWrite) add(in, POLLOUT);
        add(exited, POLLIN);
        add(wake, POLLIN);
        // Blocks indefinitely when the pidfd will report the end; otherwise it wakes every 10 ms
        // to check with waitid.
        const int ready = ::poll(fds, count, exited ? -1 : 10);
        if (ready < 0 && errno != EINTR) break;
        bool finished = childEnded();
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!fds[i].revents) continue;
            // Reading resets the eventfd counter so it stops showing as readable.
            if (fds[i].fd == wake.get()) {
                std::uint64_t value = 0;
                [[maybe_unused]] const auto got = ::read(wake.get(), &value, sizeof value);
            } else if (fds[i].fd == exited.get()) {
                finished = true;
            } else if (fds[i].fd == out.get()) {
                readFrom(out, outText);
            } else if (fds[i].fd == err.get()) {
                readFrom(err, errText);
            } else if (in && fds[i].fd == in.get() && (fds[i].revents & (POLLERR | POLLHUP))) {
                std::lock_guard lock(mutex);
                pendingInput.clear();
                in.reset();
            }
        }
        if (finished) {
            // What it wrote before it ended is in the pipes now; anything that still holds
            // them open (a grandchild) is not waited for.
            if (out) readFrom(out, outText);
            if (err) readFrom(err, errText);
            break;
        }
    }
    // ended is set under the mutex before notifying, so waiters checking their predicate cannot
    // miss it.
    std::lock_guard lock(mutex);
    in.reset();
    ended = true;
    changed.notify_all();
}

ChildProcess::ChildProcess(std::vector<std::string> argv, ProcessOptions options) : state_(std::make_unique<State>())
{
    state_->argv = std::move(argv);
    state_->options = std::move(options);
    state_->start();
}

ChildProcess::~ChildProcess()
{
    // A moved-from object has no state, and a cached result means the child is already reaped.
    if (!state_ || state_->result) return;
    state_->signal(SIGKILL);
    wait();
}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The old child moves into `gone`, whose destructor kills and reaps it before this object
        // takes over other's state.
        ChildProcess gone(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

pid_t ChildProcess::pid() const { return state_->pid; }

void ChildProcess::writeInput(const std::string& text)
{
    {
        std::lock_guard lock(state_->mutex);
        // Text queued after closeInput is dropped, because stdin may already be closed.
        if (state_->ended || state_->closeInputRequested) return;
        state_->pendingInput += text;
    }
    state_->wakeIo();
}

void ChildProcess::closeInput()
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->ended) return;
        state_->closeInputRequested = true;
    }
    state_->wakeIo();
}

bool ChildProcess::waitForOutput(const std::string& marker)
{
    std::unique_lock lock(state_->mutex);
    // wait_until also returns true when the process ended, so the second find separates that case:
    // ended without the marker gives false.
    return state_->changed.wait_until(lock, state_->deadline, [&] {
        return state_->outText.find(marker) != std::string::npos || state_->ended;
    }) && state_->outText.find(marker) != std::string::npos;
}

bool ChildProcess::hasEnded() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

bool ChildProcess::sendSignal(int signalNumber)
{
    // Once reaped, the pid could belong to another process, so no signal is sent.
    return state_->pid > 0 && !state_->result && state_->signal(signalNumber);
}

std::string ChildProcess::outputSoFar() const
{
    std::lock_guard lock(state_->mutex);
    // wait() moves the texts into the result, so after it the result is the only copy.
    return state_->result ? state_->result->out : state_->outText;
}

std::string ChildProcess::errorSoFar() const
{
    std::lock_guard lock(state_->mutex);
    return state_->result ? state_->result->err : state_->errText;
}

ProcessResult ChildProcess::wait()
{
    State& state = *state_;
    if (state.result) return *state.result;
    {
        std::unique_lock lock(state.mutex);
        // At the deadline the child is killed, then the wait continues without a limit until pump
        // sees the end.
        if (!state.changed.wait_until(lock, state.deadline, [&] { return state.ended; })) {
            state.timedOut = true;
            state.signal(SIGKILL);
            state.changed.wait(lock, [&] { return state.ended; });
        }
    }
    // Whatever the leader left running in its group goes with it.
    if (state.options.ownProcessGroup) state.signal(SIGKILL);
    if (state.io.joinable()) state.io.join();

    int status = 0;
    rusage usage{};
    while (::wait4(state.pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) fail("wait4");
    }
    ProcessResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.timedOut = state.timedOut;
    // ru_maxrss is given in kilobytes on Linux.
    result.maxRssKiB = usage.ru_maxrss;
    std::lock_guard lock(state.mutex);
    result.out = std::move(state.outText);
    result.err = std::move(state.errText);
    state.result = result;
    return result;
}

std::vector<std::string> ProcessResult::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(out);
    // getline drops each newline; a last line without one is still kept, and no empty line follows
    // a final newline.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

ProcessResult runProcess(std::vector<std::string> argv, ProcessOptions options)
{
    // An empty input closes stdin at once, so a child that reads stdin sees EOF and does not wait
    // forever.
    if (!options.input) options.input = std::string();
    return ChildProcess(std::move(argv), std::move(options)).wait();
}

std::optional<std::filesystem::path> findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current directory.
        const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        // Directories are skipped because X_OK also succeeds on a searchable directory.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate;
    }
    return std::nullopt;
}

} // namespace plovex::testing
