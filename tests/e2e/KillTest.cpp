// A process killed with SIGKILL while it encodes leaves nothing behind that stops the next
// encode to the same path.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "BundleRunner.h"

namespace e2e {
namespace {

// A first process starts a long encode to out.mp4 and is killed midway. A second process then
// encodes a small video to the same path, and the test checks that this second result is complete.
TEST(KillDuringEncodeTest, NextEncodeToTheSamePathSucceeds)
{
    TempDir dir;
    makeImage(dir.path() / "noise.png", "cellauto=s=320x240");
    const fs::path out = dir.path() / "out.mp4";
    const std::string image = "'" + (dir.path() / "noise.png").string() + "'";

    const fs::path first = dir.path() / "first";
    fs::create_directory(first);
    // 100000 frames keep this encode busy far longer than the wait below, so the kill lands while
    // it is still writing.
    writeBundle(first, "host.register('main', async () => {\n"
                       "  const frames = Array.from({ length: 100000 }, (_, i) => [0, i % 64, 0, 1280, 720, 1]);\n"
                       "  await host.modules.PlovexVideo.encode({ outPath: '" +
                           out.string() + "', width: 1280, height: 720, images: [" + image +
                           "], frames });\n"
                           "  console.log('finished');\n"
                           "});\n");
    ChildProcess process = startBundle(first);
    // Wait until frames are reaching the file: the encode is under way.
    bool ended = false;
    // If the process ends before 64 KiB reach the file, the loop stops, and the assertion below
    // prints the stderr it had so far.
    while (!(fs::exists(out) && fs::file_size(out) >= 64 * 1024)) {
        if ((ended = process.hasEnded())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(ended) << "the first process ended before its encode was under way:\n" << process.errorSoFar();
    ASSERT_TRUE(process.sendSignal(SIGKILL));
    const ProcessResult killed = process.wait();
    // signal is set only when a signal ended the process, so it must hold a value before it is
    // dereferenced on the next line.
    ASSERT_TRUE(killed.signal);
    EXPECT_EQ(*killed.signal, SIGKILL);
    // A missing "finished" line confirms that the encode was cut off rather than completed before
    // the kill.
    EXPECT_EQ(killed.out.find("finished"), std::string::npos);

    const fs::path second = dir.path() / "second";
    fs::create_directory(second);
    const ProcessResult run =
        runBundle(second, encodeBundle({"{ outPath: '" + out.string() + "', width: 64, height: 48, images: [" + image +
                                        "], frames: [[0, 0, 0, 64, 48, 1], [0, 8, 8, 32, 24, 0.5], []] }"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(run.lines().size(), 1u) << run.out;
    EXPECT_EQ(nlohmann::json::parse(run.lines()[0]), nlohmann::json({{"ok", out.string()}}));
    const auto info = probeVideo(out);
    ASSERT_TRUE(info.readable);
    EXPECT_EQ(info.width(), 64);
    EXPECT_EQ(info.height(), 48);
    EXPECT_EQ(info.frameCount(), 3);
    EXPECT_TRUE(decodesCleanly(out));
}

} // namespace
} // namespace e2e
