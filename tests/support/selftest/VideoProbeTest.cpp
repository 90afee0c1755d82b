/*
 * Makes media with ffmpeg at a path full of shell metacharacters and checks that probeVideo
 * reports codec, size, frame rate, counts, duration, per-frame key flags and times, and raw stream
 * and format values. It also checks that decodesCleanly and decodeFramesBGRA read the same file. A
 * file that is not media, or does not exist, must come back unreadable with zero size and frame
 * count. makeImage is covered for a valid lavfi source and an invalid one.
 */
#include "support/VideoProbe.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace plovex::testing {
namespace {

// Paths that a shell would take apart.
const char* const awkwardName = "it's a $(video) `x` ;*.mp4";

TEST(VideoProbeTest, ReadsAVideoAtAnAwkwardPathInOnePass)
{
    TempDir dir;
    const auto path = dir.path() / awkwardName;
    // testsrc2 at 10 fps for 0.5 s gives 5 frames of 64x48; -g 3 puts keyframes at frames 0 and 3,
    // and -nostdin stops ffmpeg from reading the test's input.
    const auto made =
        runProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=0.5", "-c:v",
                    "libx264", "-g", "3", "-pix_fmt", "yuv420p", path.string()});
    ASSERT_TRUE(made.succeeded()) << made.err;

    const auto video = probeVideo(path);
    ASSERT_TRUE(video.readable);
    EXPECT_EQ(video.codec(), "h264");
    EXPECT_EQ(video.width(), 64);
    EXPECT_EQ(video.height(), 48);
    EXPECT_EQ(video.frameRate(), "10/1");
    EXPECT_EQ(video.frameCount(), 5);
    EXPECT_EQ(video.streamValue("nb_frames"), "5");
    EXPECT_EQ(video.streamValue("pix_fmt"), "yuv420p");
    EXPECT_NEAR(video.duration(), 0.5, 0.01);
    EXPECT_EQ(video.formatValue("nb_streams"), "1");
    ASSERT_EQ(video.frames.size(), 5u);
    EXPECT_TRUE(video.frames[0].key);
    EXPECT_FALSE(video.frames[1].key);
    EXPECT_TRUE(video.frames[3].key);
    // Frame 4 at 10 fps starts at 4 / 10 = 0.4 s.
    EXPECT_DOUBLE_EQ(video.frames[4].time, 0.4);
    EXPECT_TRUE(decodesCleanly(path));
    // Decoding to BGRA at the video's own size yields one buffer per frame.
    EXPECT_EQ(decodeFramesBGRA(path, 64, 48).size(), 5u);
}

TEST(VideoProbeTest, WhatIsNoVideoIsNotReadable)
{
    TempDir dir;
    writeFile(dir.path() / "text.mp4", "not a video at all");
    // Covers both a file whose bytes are not a video and a path with no file at all.
    for (const auto& path : {dir.path() / "text.mp4", dir.path() / "missing.mp4"}) {
        SCOPED_TRACE(path.filename().string());
        const auto video = probeVideo(path);
        EXPECT_FALSE(video.readable);
        EXPECT_EQ(video.width(), 0);
        EXPECT_EQ(video.frameCount(), 0);
        EXPECT_FALSE(decodesCleanly(path));
    }
}

TEST(VideoProbeTest, MakesImagesAtAwkwardPaths)
{
    TempDir dir;
    const auto path = dir.path() / (std::string(awkwardName) + ".png");
    makeImage(path, "color=c=red:s=16x8");
    const auto image = probeVideo(path);
    EXPECT_EQ(image.codec(), "png");
    EXPECT_EQ(image.width(), 16);
    EXPECT_EQ(image.height(), 8);
    // An unknown lavfi source makes makeImage throw runtime_error.
    EXPECT_THROW(makeImage(dir.path() / "x.png", "no-such-source"), std::runtime_error);
}

} // namespace
} // namespace plovex::testing
