/*
 * Tests EventReader, which reads newline-separated lines from one descriptor and termination
 * signals from another, concurrently with its creator, and reports each through callbacks.
 * Collector turns those callbacks into data the test thread can wait on: a mutex guards the lists,
 * and the condition variable is notified when input ends or a signal arrives. readAll feeds a
 * string through a pipe and returns the lines once the reader reports the end, so each case sees
 * the whole stream, including a final line without a newline.
 */
#include "application/EventReader.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace platform::application {
namespace {

// Collects what the reader reports; waits without time limits for the end.
class Collector {
public:
    // Stands in the list of lines where an overlong line was dropped.
    static constexpr const char* overlong = "<overlong line dropped>";

    // The four callbacks are, in order: a complete line, end of input, a signal number, and an
    // overlong line that was dropped. The line and overlong callbacks do not notify, because the
    // tests only wait for the end or for signals.
    EventReader::Callbacks callbacks()
    {
        return {
            [this](std::string line) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
            },
            [this] {
                std::lock_guard lock(mutex_);
                closed_ = true;
                changed_.notify_all();
            },
            [this](int signalNumber) {
                std::lock_guard lock(mutex_);
                signals_.push_back(signalNumber);
                changed_.notify_all();
            },
            [this] {
                std::lock_guard lock(mutex_);
                lines_.push_back(overlong);
            },
        };
    }
    std::vector<std::string> waitForClose()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_; });
        return lines_;
    }
    std::vector<int> waitForSignals(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return signals_.size() >= count; });
        return signals_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<int> signals_;
    bool closed_ = false;
};

// Writes all of the input before closing the write end. The reader must drain the pipe while this
// loop runs, or a write larger than the pipe buffer would block for good. Closing the write end is
// what makes the reader report the end.
std::vector<std::string> readAll(const std::string& input)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    Collector collector;
    EventReader reader(fds[0], -1, collector.callbacks());
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(fds[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    auto lines = collector.waitForClose();
    ::close(fds[0]);
    return lines;
}

TEST(EventReaderTest, SplitsLinesAndReportsTheEnd)
{
    EXPECT_EQ(readAll("a\nb c\n\nlast without newline"),
              (std::vector<std::string>{"a", "b c", "", "last without newline"}));
    EXPECT_EQ(readAll(""), (std::vector<std::string>{}));
    EXPECT_EQ(readAll("one\n"), (std::vector<std::string>{"one"}));
}

TEST(EventReaderTest, OverlongLinesAreDroppedWholeAndReported)
{
    // A line of exactly maximumLineLength bytes passes, and one byte more drops the whole line.
    // The drop is reported in its place, and reading resumes after the next newline. The 10 MiB
    // line checks that a line far past the limit is still reported only once. The last case shows
    // that an overlong final line with no newline is reported too.
    constexpr std::size_t limit = EventReader::maximumLineLength;
    const std::string longest(limit, 'x');
    const std::string tooLong(limit + 1, 'x');
    const std::string overlong = Collector::overlong;
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {longest + "\nnext\n", {longest, "next"}},
        {tooLong + "\nnext\n", {overlong, "next"}},
        {"open-url https://example.com/" + std::string(limit + 100, 'a') + "\nnext\n", {overlong, "next"}},
        {"first\n" + std::string(10 * 1024 * 1024, 'y') + "\n" + tooLong + "\nlast",
         {"first", overlong, overlong, "last"}},
        {"first\n" + tooLong, {"first", overlong}},
    };
    for (const auto& c : cases) {
        const auto lines = readAll(c.input);
        ASSERT_EQ(lines.size(), c.expected.size()) << c.input.substr(0, 40);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Uses EXPECT_TRUE with sizes in the message so a failure prints byte counts instead
            // of megabytes of text.
            EXPECT_TRUE(lines[i] == c.expected[i])
                << "line " << i << " of " << c.input.substr(0, 40) << ": " << lines[i].size() << " bytes, "
                << c.expected[i].size() << " expected";
        }
    }
}

TEST(EventReaderTest, AClosedDescriptorCountsAsEnded)
{
    Collector collector;
    // An input descriptor of -1 makes the reader report the end at once with no lines. A signal
    // descriptor of -1, as readAll also passes, means no signals are read.
    EventReader reader(-1, -1, collector.callbacks());
    EXPECT_TRUE(collector.waitForClose().empty());
}

TEST(EventReaderTest, ReportsTerminationSignals)
{
    sigset_t set, previous;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    // SIGUSR1 must be blocked before the signalfd is made and before the signal is sent. Otherwise
    // its default action would end the test process instead of queuing the signal for the
    // descriptor.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &previous), 0);
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        Collector collector;
        EventReader reader(fds[0], fd, collector.callbacks());
        ::kill(::getpid(), SIGUSR1);
        EXPECT_EQ(collector.waitForSignals(1), (std::vector<int>{SIGUSR1}));
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(fd);
    // Restores the original mask so later tests in the same process see normal signal handling.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace
} // namespace platform::application
