// Startup benchmark: time from process start (just before it is spawned) to
// the JavaScript start function of "main" running, and the resident memory of
// the process at that moment. Prints the median of N runs.
//   startup_bench [runs] [path to Plovex]

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The bundle registers a "main" start function that prints the marker measureOnce waits for. It
// then keeps the process alive with an empty interval, so its memory can still be read when the
// marker arrives.
const char* const bundleScript = R"js(
host.register('main', () => {
  console.log('plovex-started');
  setInterval(() => {}, 1000);
});
)js";

struct Sample {
    double milliseconds;
    long residentKiB;
};

// Returns the VmRSS value from the Linux /proc status file, which is in kibibytes, or -1 if the
// file or line is missing. strtol skips the spaces after the six-character "VmRSS:" prefix and
// stops at " kB".
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

bool measureOnce(const fs::path& executable, Sample& sample)
{
    // out carries the child's standard output back to the parent. devNull gives the child a
    // standard input that stays open but empty until the parent closes the write end after the
    // kill.
    int out[2];
    if (::pipe(out) != 0) return false;
    int devNull[2];
    if (::pipe(devNull) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devNull[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = executable.string();
    char* argv[] = {program.data(), nullptr};

    // The clock starts before posix_spawn, so the time includes process creation, exec and
    // loading.
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    // The parent closes its copies of the child's pipe ends, so read on out[0] returns end of file
    // once the child exits instead of blocking on the parent's own writer.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(devNull[0]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(devNull[1]);
        return false;
    }

    std::string text;
    bool started = false;
    // Output is accumulated because the marker may arrive split across reads. The loop ends on the
    // marker, a 30-second poll timeout, a read error or end of file.
    while (!started) {
        pollfd fd{out[0], POLLIN, 0};
        if (::poll(&fd, 1, 30000) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        started = text.find("plovex-started") != std::string::npos;
    }
    const auto reached = Clock::now();
    // When the marker never arrived, sample is left untouched and false is returned.
    if (started) {
        sample.milliseconds = std::chrono::duration<double, std::milli>(reached - start).count();
        sample.residentKiB = residentKiB(pid);
    }
    ::kill(pid, SIGTERM);
    ::close(devNull[1]);
    int status = 0;
    // The child is reaped, retrying when a signal interrupts waitpid, so no zombie stays behind
    // between runs.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    ::close(out[0]);
    return started;
}

// Takes values by copy, so sorting leaves the caller's order alone; {3,1,4,2} sorts to 1,2,3,4 and
// gives (2+3)/2 = 2.5. An empty vector must not be passed, which main ensures.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The run count defaults to 15; a zero, negative or non-numeric argument becomes 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path source = argc > 2 ? fs::path(argv[2]) : fs::path(PLOVEX_EXECUTABLE);

    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the real directory
    // name.
    std::string pattern = (fs::temp_directory_path() / "plovex-startup-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path directory = pattern;
    const fs::path executable = directory / "Plovex";
    fs::copy_file(source, executable);
    std::ofstream(directory / "main.jsbundle") << bundleScript;

    Sample warmUp{};
    // The warm-up result is discarded, so first-run costs such as cold file caches stay out of the
    // statistics.
    measureOnce(executable, warmUp);

    std::vector<double> times;
    std::vector<double> resident;
    for (int i = 0; i < runs; ++i) {
        Sample sample{};
        if (!measureOnce(executable, sample)) {
            std::fprintf(stderr, "run %d: the start function was not reached\n", i + 1);
            // Failed runs are reported and skipped, so the median covers only runs that reached
            // the marker.
            continue;
        }
        times.push_back(sample.milliseconds);
        resident.push_back(static_cast<double>(sample.residentKiB));
    }
    fs::remove_all(directory);
    if (times.empty()) return 1;

    const double medianTime = median(times);
    std::printf("startup to JavaScript start of \"main\" (%zu runs)\n", times.size());
    std::printf("  median %.1f ms   min %.1f ms   max %.1f ms\n", medianTime,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    std::printf("  resident memory then: median %.1f MiB\n", median(resident) / 1024.0);
    std::printf("  goal <= 100 ms: %s\n", medianTime <= 100.0 ? "met" : "not met");
    return 0;
}
