// Our output in real players. Headless Chromium plays an encoded video from a local HTTP
// server: the <video> element reports its size and duration, and frames drawn to a canvas
// at two known times have the colours that were encoded. mediainfo reads the same
// profile, size, frame rate and frame count as ffprobe.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"
#include "PlovexVideo/EncodeOptions.h"
#include "PlovexVideo/EncodeVideo.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/VideoProbe.h"

namespace playback {
namespace {

namespace fs = std::filesystem;

// 320x240 gives sample points at x = 80 and x = 240 on row 120, which are the centres of the left
// and right halves that the page reads.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 30;
// kFrames / 2 = 15 frames at 30 fps puts the switch at 0.5 s, so the page's seeks to 0.25 s and
// 0.75 s each land well inside one half.
constexpr int kFrames = 30; // one second: red for half, then green | blue

using plovex::testing::ChildProcess;
using plovex::testing::readFile;
using plovex::testing::runProcess;
using plovex::testing::TempDir;

// The page: loads the video, seeks to each time, draws the frame on a canvas and samples
// the centre of the left and right halves, then posts everything to /result.
const char* const kPage = R"(<!doctype html>
<html><body><video id="v" muted playsinline preload="auto"></video><canvas id="c"></canvas>
<script>
const video = document.getElementById('v');
const report = { samples: [] };
const times = [0.25, 0.75];
const send = () => fetch('/result', { method: 'POST', body: JSON.stringify(report) });
const sample = () => {
  const canvas = document.getElementById('c');
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  const g = canvas.getContext('2d');
  g.drawImage(video, 0, 0);
  const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
  const w = video.videoWidth, h = video.videoHeight;
  return { time: video.currentTime, left: at(w / 4, h / 2), right: at(3 * w / 4, h / 2) };
};
const next = () => {
  if (times.length === 0) { send(); return; }
  video.currentTime = times.shift();
};
video.addEventListener('seeked', () => { report.samples.push(sample()); next(); });
video.addEventListener('error', () => {
  report.error = video.error ? video.error.code + ' ' + video.error.message : 'unknown';
  send();
});
video.addEventListener('loadedmetadata', () => {
  report.width = video.videoWidth;
  report.height = video.videoHeight;
  report.duration = video.duration;
});
video.addEventListener('loadeddata', next, { once: true });
video.src = '/video.mp4';
</script></body></html>
)";

// Encodes one video for the whole suite in SetUpTestSuite; both tests read the same file, and the
// Chromium test also writes its browser profile beside it.
class PlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        temp_ = std::make_unique<TempDir>("plovex-playback");
        dir_ = &temp_->path();
        // Three solid 16x16 images; their order in setImages below (red, green, blue) is what the
        // frame rows index as 0, 1 and 2.
        for (const auto& [name, colour] : {std::pair{"red", "0xFF0000"}, {"green", "0x00FF00"}, {"blue", "0x0000FF"}}) {
            plovex::testing::makeImage(*dir_ / (std::string(name) + ".png"),
                                       "color=c=" + std::string(colour) + ":s=16x16");
        }
        auto options = plovex::EncodeOptions::makeDefault();
        options->setOutPath((*dir_ / "video.mp4").string());
        options->setWidth(kWidth);
        options->setHeight(kHeight);
        options->setFps(kFps);
        options->setImages(
            {(*dir_ / "red.png").string(), (*dir_ / "green.png").string(), (*dir_ / "blue.png").string()});
        // Each frame row is built from groups of six numbers whose first member is an index into
        // the images, followed by values matching x, y, width and height; the colour checks below
        // depend on that layout.
        std::vector<std::vector<double>> frames;
        for (int i = 0; i < kFrames; ++i) {
            // Frames 0 to 14 (0 to 0.5 s) show image 0, red, over the whole 320x240.
            if (i < kFrames / 2) {
                frames.push_back({0, 0, 0, kWidth, kHeight, 1});
            } else {
                // Frames 15 to 29 show green over x 0 to 159 and blue over x 160 to 319, so the
                // left sample at x 80 is green and the right sample at x 240 is blue.
                frames.push_back({1, 0, 0, kWidth / 2, kHeight, 1, 2, kWidth / 2, 0, kWidth / 2, kHeight, 1});
            }
        }
        options->setFrames(std::move(frames));
        // A failed ASSERT here returns only from SetUpTestSuite; encodeVideo is expected to answer
        // the output path it wrote.
        ASSERT_EQ(plovex::encodeVideo(*options), (*dir_ / "video.mp4").string());
    }

    static void TearDownTestSuite()
    {
        // dir_ points into temp_, so it is cleared before temp_ removes the directory.
        dir_ = nullptr;
        temp_.reset();
    }

    static fs::path video() { return *dir_ / "video.mp4"; }

    static inline std::unique_ptr<TempDir> temp_;
    static inline const fs::path* dir_ = nullptr;
};

// Each channel may be off by up to 24 to allow for lossy encoding and colour conversion. Alpha
// must be exactly 255 because a drawn video frame is opaque.
void expectColour(const nlohmann::json& pixel, std::array<int, 3> expected, const std::string& where)
{
    // getImageData yields RGBA, so anything other than four components means the page sent
    // something unexpected; the ASSERT returns from expectColour only.
    ASSERT_TRUE(pixel.is_array() && pixel.size() == 4) << where << ": " << pixel;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pixel[c].get<int>(), expected[c], 24) << where << ", component " << c << ": " << pixel;
    }
    EXPECT_EQ(pixel[3].get<int>(), 255) << where;
}

TEST_F(PlaybackTest, ChromiumPlaysItWithTheRightSizeDurationAndPictures)
{
    const auto chromium = plovex::testing::findProgram("chromium");
    if (!chromium) GTEST_SKIP() << "chromium is not installed";

    LocalHttpServer server;
    server.serve("/index.html", "text/html; charset=utf-8", kPage);
    // The whole file is served from memory under the path that the page assigns to video.src.
    server.serve("/video.mp4", "video/mp4", readFile(video()));
    // A fresh profile directory keeps the headless browser away from any profile of the user
    // running the tests.
    fs::create_directories(*dir_ / "profile");
    // In a process group of its own, ended with the whole group.
    ChildProcess browser({chromium->string(), "--headless", "--no-sandbox", "--disable-gpu",
                          "--disable-background-networking", "--disable-quic", "--no-first-run",
                          "--disable-component-update", "--disable-sync", "--mute-audio",
                          "--user-data-dir=" + (*dir_ / "profile").string(), server.url("/index.html")},
                         {.input = "", .ownProcessGroup = true});
    // pid() is -1 when the browser could not be spawned, and errorSoFar() then holds the "cannot
    // start" message.
    ASSERT_GT(browser.pid(), 0) << browser.errorSoFar();

    // A guard against a browser that never reports, not a measurement.
    const auto result = server.waitForResult(120);
    // On a timeout, whatever the browser printed is the only clue, so both of its streams go into
    // the message.
    ASSERT_TRUE(result) << "Chromium reported nothing:\n" << browser.outputSoFar() << browser.errorSoFar();
    const auto report = nlohmann::json::parse(*result);
    // The page sets "error" from the media element's error event before it posts.
    ASSERT_FALSE(report.contains("error")) << report;
    EXPECT_EQ(report.value("width", 0), kWidth);
    EXPECT_EQ(report.value("height", 0), kHeight);
    // Expects 30 / 30 = 1.0 s with one frame (about 0.033 s) of slack.
    EXPECT_NEAR(report.value("duration", 0.0), static_cast<double>(kFrames) / kFps, 1.0 / kFps);
    // One sample per entry in the page's times array, taken on each seeked event.
    ASSERT_EQ(report["samples"].size(), 2u) << report;

    const auto& first = report["samples"][0];
    // currentTime after a seek should equal the requested time.
    EXPECT_NEAR(first.value("time", -1.0), 0.25, 1e-6);
    // 0.25 s falls on frame 7, which is red across the whole width.
    expectColour(first["left"], {255, 0, 0}, "left at 0.25 s");
    expectColour(first["right"], {255, 0, 0}, "right at 0.25 s");
    const auto& second = report["samples"][1];
    EXPECT_NEAR(second.value("time", -1.0), 0.75, 1e-6);
    // 0.75 s falls on frame 22, which is split into a green left half and a blue right half.
    expectColour(second["left"], {0, 255, 0}, "left at 0.75 s");
    expectColour(second["right"], {0, 0, 255}, "right at 0.75 s");
}

TEST_F(PlaybackTest, MediainfoReadsWhatFfprobeReads)
{
    // This test does not skip when mediainfo is missing; it fails and points to the install
    // script.
    const auto probe = plovex::testing::probeVideo(video());
    ASSERT_TRUE(probe.readable);

    const auto info = runProcess({"mediainfo", "--Output=JSON", video().string()});
    ASSERT_TRUE(info.succeeded()) << "mediainfo is needed (scripts/install-deps installs it)\n" << info.err;
    const auto media = nlohmann::json::parse(info.out);
    nlohmann::json track;
    // When there are several Video tracks, the last one wins.
    for (const auto& t : media["media"]["track"]) {
        if (t.value("@type", "") == "Video") track = t;
    }
    ASSERT_FALSE(track.is_null()) << info.out;

    EXPECT_EQ(probe.profile(), "High");
    EXPECT_EQ(track.value("Format", ""), "AVC");
    EXPECT_EQ(track.value("Format_Profile", ""), probe.profile());

    EXPECT_EQ(probe.width(), kWidth);
    EXPECT_EQ(probe.height(), kHeight);
    // mediainfo reports numbers as JSON strings, hence stoi, with "0" standing in for an absent
    // field.
    EXPECT_EQ(std::stoi(track.value("Width", "0")), probe.width());
    EXPECT_EQ(std::stoi(track.value("Height", "0")), probe.height());

    // The probe gives the rate as a fraction such as "30/1", while mediainfo gives a decimal
    // string.
    EXPECT_EQ(probe.frameRate(), std::to_string(kFps) + "/1");
    EXPECT_DOUBLE_EQ(std::stod(track.value("FrameRate", "0")), static_cast<double>(kFps));

    // nb_frames comes from the stream header and nb_read_frames from counting decoded frames; both
    // must be 30, and mediainfo must agree with the header.
    EXPECT_EQ(probe.streamValue("nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(probe.streamValue("nb_read_frames"), std::to_string(kFrames));
    EXPECT_EQ(track.value("FrameCount", ""), probe.streamValue("nb_frames"));
}

} // namespace
} // namespace playback
