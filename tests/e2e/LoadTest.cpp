// Many encode calls fired at once from JavaScript: all settle, in call order, each with
// its own result, while a JavaScript timer keeps running; peak memory does not grow
// with the number of calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "BundleRunner.h"

namespace e2e {
namespace {

// Both tests use this count: the first varies each call, and the second compares a run of this
// many calls with a run of five.
constexpr int kCalls = 20;

// Every fifth call is rejected by the record check; the others write a video whose width
// and frame count depend on the call's index.
std::string loadBundle(const fs::path& dir, int calls, bool varied)
{
    // The generated app starts a 1 ms interval timer and fires every call before awaiting any.
    // Each settlement records the call index and the tick count at that moment. Calls vary only
    // when varied is set: call i then has width 160 + 16 * i and 5 + i frames, and call 4 gets
    // width 0. Unvaried calls are all 640x480 with 12 frames. The single printed line holds
    // settled, ticksAt and results.
    return "const dir = '" + dir.string() +
           "';\n"
           "const calls = " +
           std::to_string(calls) +
           ";\n"
           "const varied = " +
           (varied ? "true" : "false") +
           ";\n"
           "host.register('main', async () => {\n"
           "  let ticks = 0;\n"
           "  const timer = setInterval(() => { ticks++; }, 1);\n"
           "  const settled = [], ticksAt = [], pending = [];\n"
           "  for (let i = 0; i < calls; i++) {\n"
           "    const rejected = varied && i % 5 === 4;\n"
           "    const frameCount = varied ? 5 + i : 12;\n"
           "    const options = {\n"
           "      outPath: dir + '/out-' + i + '.mp4',\n"
           "      width: rejected ? 0 : (varied ? 160 + 16 * i : 640), height: varied ? 120 : 480,\n"
           "      images: [dir + '/noise.png'],\n"
           "      frames: Array.from({ length: frameCount }, (_, f) => [0, f, f, 320, 240, 1, 0, 0, 0, 64, 64, 0.5]),\n"
           "    };\n"
           "    const done = (result) => { settled.push(i); ticksAt.push(ticks); return result; };\n"
           "    pending.push(host.modules.PlovexVideo.encode(options).then(\n"
           "      (path) => done({ ok: path }), (e) => done({ code: e.code, message: e.message })));\n"
           "  }\n"
           "  const results = await Promise.all(pending);\n"
           "  clearInterval(timer);\n"
           "  console.log(JSON.stringify({ settled, ticksAt, results }));\n"
           "});\n";
}

class LoadTest : public testing::Test {
protected:
    // Every generated call reads noise.png from dir_, so it is created before each test.
    void SetUp() override { makeImage(dir_.path() / "noise.png", "cellauto=s=320x240"); }

    // Returns the first output line parsed as JSON. When there is no output line it returns a null
    // JSON instead, so later lookups fail the test rather than the parse throwing. maxRssKiB, when
    // given, receives the run's peak resident memory.
    nlohmann::json run(const fs::path& bundleDir, int calls, bool varied, long* maxRssKiB = nullptr)
    {
        fs::create_directories(bundleDir);
        const ProcessResult result = runBundle(bundleDir, loadBundle(dir_.path(), calls, varied));
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.lines().size(), 1u) << result.out << result.err;
        if (maxRssKiB) *maxRssKiB = result.maxRssKiB;
        return result.lines().empty() ? nlohmann::json() : nlohmann::json::parse(result.lines()[0]);
    }

    TempDir dir_;
};

TEST_F(LoadTest, TwentyCallsAtOnceSettleInOrderWithTheirOwnResultsWhileATimerRuns)
{
    const auto report = run(dir_.path() / "bundle", kCalls, true);
    ASSERT_TRUE(report.contains("results"));

    std::vector<int> inOrder(kCalls);
    for (int i = 0; i < kCalls; ++i) inOrder[i] = i;
    // settled is filled in the order the calls settle, so equality with 0..19 means they settled
    // in call order.
    EXPECT_EQ(report["settled"].get<std::vector<int>>(), inOrder);

    const auto ticksAt = report["ticksAt"].get<std::vector<long>>();
    ASSERT_EQ(ticksAt.size(), static_cast<std::size_t>(kCalls));
    // ticks grows only when the event loop runs the timer, so a larger count at the last
    // settlement shows that the loop kept turning during the encodes.
    EXPECT_GT(ticksAt.back(), ticksAt.front()) << "the timer did not fire while the calls were running";

    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const auto& result = report["results"][i];
        const fs::path out = dir_.path() / ("out-" + std::to_string(i) + ".mp4");
        // Calls 4, 9, 14 and 19 get width 0 from the bundle.
        if (i % 5 == 4) {
            EXPECT_EQ(result.value("code", ""), "ERR_ENCODE_FAILED");
            EXPECT_EQ(
                result.value("message", ""),
                "Calling the 'encode' function has failed\n→ Caused by: Plovex video encode failed: nothing to encode");
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        EXPECT_EQ(result.value("ok", ""), out.string());
        const auto info = probeVideo(out);
        ASSERT_TRUE(info.readable);
        // For call 3, for example, this means width 208 and 8 frames.
        EXPECT_EQ(info.width(), 160 + 16 * i);
        EXPECT_EQ(info.height(), 120);
        EXPECT_EQ(info.frameCount(), 5 + i);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(LoadTest, PeakMemoryDoesNotGrowWithTheNumberOfCalls)
{
    if (kSanitized) {
        GTEST_SKIP() << "sanitizer allocators keep freed memory in quarantine, so peak memory grows with the work";
    }
    long peakAfter5 = 0;
    long peakAfter20 = 0;
    // Each run is its own process, so each peak is measured on its own. Both runs are unvaried, so
    // every call should succeed, and the peaks compare the same work per call. The bound below is
    // in KiB: 48 * 1024 is 48 MiB.
    const auto five = run(dir_.path() / "five", 5, false, &peakAfter5);
    const auto twenty = run(dir_.path() / "twenty", kCalls, false, &peakAfter20);
    ASSERT_EQ(five["results"].size(), 5u);
    ASSERT_EQ(twenty["results"].size(), static_cast<std::size_t>(kCalls));
    for (const auto& result : twenty["results"]) EXPECT_TRUE(result.contains("ok")) << result;
    std::printf("peak resident memory: %ld KiB after 5 calls, %ld KiB after 20 calls (640x480, 12 frames each)\n",
                peakAfter5, peakAfter20);
    // Fifteen more calls that each kept their frames (12 x 1.2 MB) would add over 200 MB.
    EXPECT_LT(peakAfter20 - peakAfter5, 48 * 1024);
}

} // namespace
} // namespace e2e
