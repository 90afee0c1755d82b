/*
 * Tests two ways of running a program: runProcess starts argv, feeds optional input and returns
 * how it ended, what it wrote and its peak memory, while ChildProcess keeps a child running so a
 * test can write to it, wait for output, signal it and then wait for its result. The tests check
 * that arguments pass without a shell and that large input and both outputs do not deadlock. They
 * also check that the test process's SIGPIPE state, open descriptors and process table are left as
 * they were. Further cases cover timeouts, process groups, peak memory and PATH lookup.
 */
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace plovex::testing {
namespace {

// One expected ending: in every row exactly one of exitStatus and signal is set, and out and err
// are the exact bytes captured.
struct EndCase {
    const char* name;
    std::vector<std::string> argv;
    std::optional<int> exitStatus;
    std::optional<int> signal;
    const char* out;
    const char* err;
};

class EndTest : public ::testing::TestWithParam<EndCase> {};

// No row sets a timeout, so timedOut must stay false whatever else happens.
TEST_P(EndTest, ReportsHowItEndedAndWhatItWrote)
{
    const auto result = runProcess(GetParam().argv);
    EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
    EXPECT_EQ(result.signal, GetParam().signal);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
}

// The shell in the signal row kills itself before printing "after". A program that cannot be
// started ends with status 127 and a message on err rather than a throw, whether named by path or
// looked up in PATH. The lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Ends, EndTest,
    ::testing::Values(
        EndCase{"exitStatus", {"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, {}, "out\n", "err\n"},
        EndCase{"signal", {"sh", "-c", "echo before; kill -TERM $$; echo after"}, {}, SIGTERM, "before\n", ""},
        EndCase{"missingProgram",
                {"/no/such/program"},
                127,
                {},
                "",
                "cannot start /no/such/program: No such file or directory\n"},
        EndCase{"notInPath",
                {"no-such-program-plovex"},
                127,
                {},
                "",
                "cannot start no-such-program-plovex: No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessTest, ArgumentsArriveVerbatimWithoutAShell)
{
    // Each argument holds something a shell would rewrite: a quote, a space, a variable, a glob,
    // an empty string, a separator and non-ASCII bytes.
    const std::vector<std::string> arguments{"it's", "a b", "$HOME", "*", "", "\"q\"", "; echo no", "é€"};
    std::vector<std::string> argv{"printf", "[%s]\\n"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = runProcess(argv);
    ASSERT_TRUE(result.succeeded()) << result.err;
    std::vector<std::string> expected;
    // printf prints each argument as one bracketed line, so the empty argument must come back as
    // "[]".
    for (const auto& argument : arguments) expected.push_back("[" + argument + "]");
    EXPECT_EQ(result.lines(), expected);
}

TEST(ChildProcessTest, LargeInputAndBothOutputsFlowAtOnce)
{
    std::string input;
    // Builds at least 3145728 bytes (3u << 20) of numbered lines, more than a pipe holds, so input
    // must be written while output is read.
    for (int i = 0; input.size() < (3u << 20); ++i) input += std::to_string(i) + "\n";
    // The child first writes 2000000 bytes to stderr and only then echoes stdin; unless stderr is
    // drained while input is fed, both sides block.
    const auto result = runProcess({"sh", "-c", "head -c 2000000 /dev/zero >&2; cat"}, {.input = input});
    ASSERT_TRUE(result.succeeded()) << result.err.size();
    // EXPECT_TRUE on == keeps gtest from printing megabytes on failure; only the sizes are shown.
    EXPECT_TRUE(result.out == input) << result.out.size() << " of " << input.size() << " bytes came back";
    EXPECT_EQ(result.err, std::string(2000000, '\0'));
}

TEST(ChildProcessTest, AChildThatDoesNotReadItsInputLeavesTheTestProcessAsItWas)
{
    // More than a pipe holds, to a child that exits without reading: the write fails with EPIPE.
    for (int i = 0; i < 3; ++i) {
        // 4 << 20 is 4 MiB; repeating the run checks that each attempt handles the failed write
        // the same way.
        const auto result = runProcess({"true"}, {.input = std::string(4 << 20, 'x')});
        EXPECT_EQ(result.exitStatus, 0);
    }
    // After the runs, SIGPIPE in the test process must still have its default handler and be
    // neither blocked nor pending.
    struct sigaction action {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "SIGPIPE is no longer handled by default in the test process";
    sigset_t blocked, pending;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcessTest, TheTimeoutKillsTheChild)
{
    // After 200 ms the child is killed, so it ends by SIGKILL and carries no exit status.
    const auto result = runProcess({"sleep", "60"}, {.timeout = std::chrono::milliseconds(200)});
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_FALSE(result.exitStatus);
}

TEST(ChildProcessTest, TheEndIsNotHeldUpByAGrandchildThatKeepsTheOutputOpen)
{
    // The background sleep inherits stdout and keeps it open for 60 s; runProcess must still
    // return once the shell exits, with the sleep's pid as output.
    const auto result = runProcess({"sh", "-c", "sleep 60 & echo $!"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(result.timedOut);
    const pid_t grandchild = std::stoi(result.out);
    // A zero result shows the grandchild was still alive; killing it keeps it from outliving the
    // test.
    EXPECT_EQ(::kill(grandchild, SIGKILL), 0);
}

TEST(ChildProcessTest, AProcessGroupEndsAsAWhole)
{
    pid_t grandchild = 0;
    {
        // The shell waits on its sleep, so the child stays running until the ChildProcess is
        // destroyed at the end of this scope.
        ChildProcess child({"sh", "-c", "sleep 60 & echo $!; wait"}, {.ownProcessGroup = true});
        // Waits for the first full line, which holds the grandchild's pid.
        ASSERT_TRUE(child.waitForOutput("\n"));
        grandchild = std::stoi(child.outputSoFar());
        EXPECT_FALSE(child.hasEnded());
    }
    // The grandchild was killed with the group; once its new parent reaps it, it is gone.
    std::string state;
    // Polls /proc/<pid>/stat up to 1000 times at 2 ms, about two seconds; the third field is the
    // state, and a missing file or "Z" both mean it has ended.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        if (!stat) break;
        std::string pid, name;
        stat >> pid >> name >> state;
        if (state == "Z") break;
        ::usleep(2000);
    }
    EXPECT_TRUE(state.empty() || state == "Z") << "state " << state;
}

TEST(ChildProcessTest, TalksWithARunningChild)
{
    ChildProcess child({"cat"});
    // cat echoes each line back, so waitForOutput returns once "ready" has come through while cat
    // is still running.
    child.writeInput("ready\n");
    ASSERT_TRUE(child.waitForOutput("ready"));
    EXPECT_FALSE(child.hasEnded());
    child.writeInput("more\n");
    // Closing input gives cat end of file, which lets it exit so wait() returns.
    child.closeInput();
    const auto result = child.wait();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "ready\nmore\n");
    EXPECT_TRUE(child.hasEnded());
    // A second wait() returns the stored result again.
    EXPECT_EQ(child.wait().out, result.out);
}

TEST(ChildProcessTest, ASignalEndsARunningChild)
{
    // exec replaces the shell with sleep, so SIGTERM lands on the process that holds the pipes.
    ChildProcess child({"sh", "-c", "echo ready; exec sleep 60"});
    ASSERT_TRUE(child.waitForOutput("ready"));
    child.sendSignal(SIGTERM);
    const auto result = child.wait();
    EXPECT_EQ(result.signal, SIGTERM);
    // Once the child has ended, waiting for text that never came returns false instead of
    // blocking.
    EXPECT_FALSE(child.waitForOutput("never"));
}

TEST(ChildProcessTest, PeakMemoryComesFromTheChild)
{
    // The kernel carries the spawning process's peak over exec, so a child's figure never
    // falls below the test process's own; the child's peak shows above that floor.
    const long floorKiB = runProcess({"true"}).maxRssKiB;
    EXPECT_GT(floorKiB, 0);
    // Example: a floor of 10000 KiB gives bs=75536K, and dd's peak must reach at least that.
    const long bufferKiB = floorKiB + 64 * 1024; // dd fills a buffer this big
    const auto big = runProcess(
        {"dd", "if=/dev/zero", "of=/dev/null", "bs=" + std::to_string(bufferKiB) + "K", "count=1", "status=none"});
    ASSERT_TRUE(big.succeeded()) << big.err;
    EXPECT_GE(big.maxRssKiB, bufferKiB);
}

// Lists this process's open descriptor numbers from /proc/self/fd.
std::set<int> openDescriptors()
{
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        fds.insert(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

TEST(ChildProcessTest, NoDescriptorOutlivesAChild)
{
    const auto before = openDescriptors();
    // Covers a normal run with input, a program that cannot start, and a running child destroyed
    // in scope; none may leave a descriptor behind.
    runProcess({"sh", "-c", "echo out; echo err >&2"}, {.input = "in"});
    runProcess({"/no/such/program"});
    {
        ChildProcess child({"cat"});
        ASSERT_FALSE(child.hasEnded());
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(ChildProcessTest, APipeThatCannotBeMadeLeaksNoDescriptor)
{
    const auto before = openDescriptors();
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // Room for three more descriptors at most: the first pipe fits, a later one does not.
    rlim_t limit = 0;
    // Counts upward past descriptors already open until three free numbers are found; limit ends
    // one past the third. Example: with 0 to 4 open, the free numbers are 5, 6 and 7, giving a
    // limit of 8.
    for (int room = 0; room < 3; ++limit) {
        if (!before.count(static_cast<int>(limit))) ++room;
    }
    rlimit tight = original;
    tight.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    bool threw = false;
    try {
        // The first pipe takes two of the three free slots and the next cannot fit, so the
        // constructor must throw system_error and close the pipe it already made.
        ChildProcess child({"true"});
    } catch (const std::system_error&) {
        threw = true;
    }
    // The limit is restored before the checks so that openDescriptors and gtest have descriptors
    // to work with.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_TRUE(threw);
    EXPECT_EQ(openDescriptors(), before);
}

TEST(ChildProcessTest, FindsProgramsInPath)
{
    // findProgram returns an optional path: the full path of sh, or empty for a name not found.
    const auto sh = findProgram("sh");
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->filename(), "sh");
    EXPECT_FALSE(findProgram("no-such-program-plovex"));
}

} // namespace
} // namespace plovex::testing
