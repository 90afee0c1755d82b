// Quitting while an encode runs: whatever the call is doing, the process ends soon after the
// `terminate` line, SIGTERM or SIGINT, with status 0 after will-terminate, without a
// sanitizer report, and what the call had written stays at its output path.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "BundleRunner.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Moment { loading, writing, finishing };
enum class Quit { terminateLine, sigterm, sigint };

struct QuitCase {
    Moment moment;
    Quit quit;
};

// Test names, in the order of the enumerators.
const char* const kMomentNames[] = {"WhileLoadingPhotos", "WhileWritingFrames", "WhileFinishing"};
const char* const kQuitNames[] = {"TerminateLine", "SIGTERM", "SIGINT"};

std::string name(const QuitCase& c)
{
    return std::string(kMomentNames[static_cast<int>(c.moment)]) + "_" + kQuitNames[static_cast<int>(c.quit)];
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The thread that runs the encode serves the module host's queue for asynchronous functions
// and carries the queue's label, cut to 15 characters. The threads it starts (photo loaders,
// the writer's) inherit the name but come later, with higher ids.
std::optional<fs::path> encodeThread(pid_t pid)
{
    std::optional<fs::path> found;
    long foundId = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        if (firstLine(readFile(task.path() / "comm")) != "plovex.moduleho") continue;
        const long id = std::stol(task.path().filename().string());
        if (!found || id < foundId) {
            found = task.path();
            foundId = id;
        }
    }
    return found;
}

// Whether the encode's thread sleeps on a futex, that is on a lock or a condition: from the
// moment the call has handed its last frame over it waits there for the writer to finish.
// While it draws frames it runs, or sleeps between polls of the writer input.
bool encodeThreadWaitsOnAFutex(pid_t pid)
{
    const auto thread = encodeThread(pid);
    return thread && readFile(*thread / "wchan").find("futex") != std::string::npos;
}

// Polls `reached` until it holds; false when the process ended first, or `over` holds, or
// `limit` passed.
bool waitUntil(const ChildProcess& process, const std::function<bool()>& reached, const std::function<bool()>& over,
               Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!reached()) {
        if (process.hasEnded() || over() || Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Waits for the process to end; false when it is still running after `limit`.
bool waitForEnd(const ChildProcess& process, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!process.hasEnded()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class QuitDuringEncodeTest : public ::testing::TestWithParam<QuitCase> {
protected:
    // The encode's options as a JavaScript expression.
    std::string options(Moment moment) const
    {
        const std::string out = "outPath: '" + outPath().string() + "'";
        switch (moment) {
        case Moment::loading: {
            // A few large photos (12 megapixels), each a file of its own (entries of one file share
            // one check); the frame is tiny.
            makeImage(dir_.path() / "photo.jpg", "smptehdbars=s=4000x3000");
            std::string photos;
            for (int i = 0; i < 4; ++i) {
                const fs::path copy = dir_.path() / ("photo" + std::to_string(i) + ".jpg");
                fs::copy_file(dir_.path() / "photo.jpg", copy);
                photos += (i ? ", '" : "'") + copy.string() + "'";
            }
            return "{ " + out + ", width: 64, height: 48, images: [" + photos + "], frames: [[0, 0, 0, 64, 48, 1]] }";
        }
        case Moment::writing:
            // Far more frames than the test waits for.
            makeImage(dir_.path() / "noise.png", "cellauto=s=320x240");
            return "{ " + out + ", width: 320, height: 240, images: ['" + (dir_.path() / "noise.png").string() +
                   "'], frames: Array.from({ length: 100000 }, (_, i) => [0, i % 64, 0, 320, 240, 1]) }";
        case Moment::finishing:
            // Few frames, each one slow to compress: most of the work is left for finishing.
            makeImage(dir_.path() / "noise.png", "cellauto=s=1920x1080:ratio=0.5");
            return "{ " + out + ", width: 1920, height: 1080, bitRate: 40000000, images: ['" +
                   (dir_.path() / "noise.png").string() +
                   "'], frames: Array.from({ length: 24 }, (_, i) => [0, -8 * i, 0, 1920, 1080, 1]) }";
        }
        return "";
    }

    fs::path outPath() const { return dir_.path() / "out.mp4"; }

    TempDir dir_;
};

TEST_P(QuitDuringEncodeTest, EndsPromptlyAfterWillTerminate)
{
    const auto [moment, quit] = GetParam();
    const fs::path bundle = dir_.path() / "bundle";
    fs::create_directory(bundle);
    writeBundle(
        bundle,
        "host.register('main', async () => {\n"
        "  const call = host.modules.PlovexVideo.encode(" +
            options(moment) +
            ");\n"
            "  console.log('called');\n"
            "  try { console.log('resolved ' + await call); } catch (e) { console.log('rejected ' + e.message); "
            "}\n"
            "});\n",
        PLOVEX_TEST_HOST);
    // Standard input stays open for the terminate line.
    ChildProcess process = startBundle(bundle, {.timeout = 2min});
    const pid_t pid = process.pid();
    const auto outSize = [&] {
        std::error_code error;
        const auto size = fs::file_size(outPath(), error);
        return error ? 0 : size;
    };

    // Wait for the moment, at most until the call has settled.
    const auto settled = [&] {
        const std::string text = process.outputSoFar();
        return text.find("resolved") != std::string::npos || text.find("rejected") != std::string::npos;
    };
    bool reached = waitUntil(
        process, [&] { return process.outputSoFar().find("called\n") != std::string::npos; }, settled, 60s);
    switch (moment) {
    case Moment::loading:
        // The writer has not created the output yet.
        reached = reached && !fs::exists(outPath());
        break;
    case Moment::writing:
        reached = reached && waitUntil(
                                 process, [&] { return outSize() >= 32 * 1024; }, settled, 60s);
        break;
    case Moment::finishing: {
        // Several looks in a row, so that a moment's wait on a lock between frames does not count.
        int looks = 0;
        reached = reached && waitUntil(
                                 process,
                                 [&] {
                                     looks = fs::exists(outPath()) && encodeThreadWaitsOnAFutex(pid) ? looks + 1 : 0;
                                     return looks == 5;
                                 },
                                 settled, 60s);
        break;
    }
    }
    const std::uintmax_t sizeAtQuit = outSize();
    const auto quitAt = Clock::now();
    if (reached) {
        if (quit == Quit::terminateLine)
            process.writeInput("terminate\n");
        else
            EXPECT_TRUE(process.sendSignal(quit == Quit::sigterm ? SIGTERM : SIGINT));
    }

    // A generous bound that only guards against a hang.
    const bool ended = waitForEnd(process, 5s);
    const auto took = Clock::now() - quitAt;
    if (!ended) process.sendSignal(SIGKILL);
    const ProcessResult result = process.wait();

    ASSERT_TRUE(reached) << "the encode never reached the moment to quit\nstdout:\n"
                         << result.out << "stderr:\n"
                         << result.err;
    ASSERT_TRUE(ended) << "still running 5 s after the quit\nstdout:\n" << result.out << "stderr:\n" << result.err;
    std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the quit\n";
    EXPECT_FALSE(result.signal) << "ended by signal " << result.signal.value_or(0) << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("subscriber: will-terminate\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("resolved"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
    // What the call had written stays.
    if (moment == Moment::loading)
        EXPECT_FALSE(fs::exists(outPath()));
    else
        EXPECT_GE(outSize(), sizeAtQuit);
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitDuringEncodeTest,
                         ::testing::Values(QuitCase{Moment::loading, Quit::terminateLine},
                                           QuitCase{Moment::loading, Quit::sigterm},
                                           QuitCase{Moment::writing, Quit::sigint},
                                           QuitCase{Moment::finishing, Quit::terminateLine}),
                         [](const auto& info) { return name(info.param); });

} // namespace
} // namespace e2e
