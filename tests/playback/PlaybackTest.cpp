// Our output in real players. Headless Chromium plays an encoded video from a local HTTP
// server: the <video> element reports its size and duration, and frames drawn to a canvas
// at two known times have the colours that were encoded. mediainfo reads the same
// profile, size, frame rate and frame count as ffprobe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "LocalHttpServer.h"
#include "PlovexVideo/EncodeOptions.h"
#include "PlovexVideo/EncodeVideo.h"

extern char** environ;

namespace playback {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 30;
constexpr int kFrames = 30; // one second: red for half, then green | blue

std::optional<std::string> commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string output;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        output.append(buffer.data(), n);
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return output;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::optional<std::string> findChromium()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / "chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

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

class PlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/plovex-playback-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        dir_ = new fs::path(pattern);
        for (const auto& [name, colour] : {std::pair{"red", "0xFF0000"}, {"green", "0x00FF00"}, {"blue", "0x0000FF"}}) {
            const fs::path image = *dir_ / (std::string(name) + ".png");
            ASSERT_TRUE(commandOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
                                      ":s=16x16 -frames:v 1 '" + image.string() + "' 2>&1"));
        }
        auto options = plovex::EncodeOptions::makeDefault();
        options->setOutPath((*dir_ / "video.mp4").string());
        options->setWidth(kWidth);
        options->setHeight(kHeight);
        options->setFps(kFps);
        options->setImages(
            {(*dir_ / "red.png").string(), (*dir_ / "green.png").string(), (*dir_ / "blue.png").string()});
        std::vector<std::vector<double>> frames;
        for (int i = 0; i < kFrames; ++i) {
            if (i < kFrames / 2) {
                frames.push_back({0, 0, 0, kWidth, kHeight, 1});
            } else {
                frames.push_back({1, 0, 0, kWidth / 2, kHeight, 1, 2, kWidth / 2, 0, kWidth / 2, kHeight, 1});
            }
        }
        options->setFrames(std::move(frames));
        ASSERT_EQ(plovex::encodeVideo(*options), (*dir_ / "video.mp4").string());
    }

    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(*dir_, ignored);
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path video() { return *dir_ / "video.mp4"; }

    static inline fs::path* dir_ = nullptr;
};

// Chromium in a process group of its own, ended with the whole group.
class ChromiumProcess {
public:
    ChromiumProcess(const std::string& executable, const fs::path& profile, const std::string& url)
    {
        const std::string userDataDir = "--user-data-dir=" + profile.string();
        const char* argv[] = {executable.c_str(),
                              "--headless",
                              "--no-sandbox",
                              "--disable-gpu",
                              "--disable-background-networking",
                              "--disable-quic",
                              "--no-first-run",
                              "--disable-component-update",
                              "--disable-sync",
                              "--mute-audio",
                              userDataDir.c_str(),
                              url.c_str(),
                              nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (profile.parent_path() / "chromium.log").string();
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int status =
            ::posix_spawn(&pid_, executable.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (status != 0) pid_ = -1;
    }
    ~ChromiumProcess()
    {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

void expectColour(const nlohmann::json& pixel, std::array<int, 3> expected, const std::string& where)
{
    ASSERT_TRUE(pixel.is_array() && pixel.size() == 4) << where << ": " << pixel;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pixel[c].get<int>(), expected[c], 24) << where << ", component " << c << ": " << pixel;
    }
    EXPECT_EQ(pixel[3].get<int>(), 255) << where;
}

TEST_F(PlaybackTest, ChromiumPlaysItWithTheRightSizeDurationAndPictures)
{
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "chromium is not installed";

    LocalHttpServer server;
    server.serve("/index.html", "text/html; charset=utf-8", kPage);
    server.serve("/video.mp4", "video/mp4", readFile(video()));
    fs::create_directories(*dir_ / "profile");
    ChromiumProcess browser(*chromium, *dir_ / "profile", server.url("/index.html"));
    ASSERT_TRUE(browser.started());

    // A guard against a browser that never reports, not a measurement.
    const auto result = server.waitForResult(120);
    ASSERT_TRUE(result) << "Chromium reported nothing:\n" << readFile(*dir_ / "chromium.log");
    const auto report = nlohmann::json::parse(*result);
    ASSERT_FALSE(report.contains("error")) << report;
    EXPECT_EQ(report.value("width", 0), kWidth);
    EXPECT_EQ(report.value("height", 0), kHeight);
    EXPECT_NEAR(report.value("duration", 0.0), static_cast<double>(kFrames) / kFps, 1.0 / kFps);
    ASSERT_EQ(report["samples"].size(), 2u) << report;

    const auto& first = report["samples"][0];
    EXPECT_NEAR(first.value("time", -1.0), 0.25, 1e-6);
    expectColour(first["left"], {255, 0, 0}, "left at 0.25 s");
    expectColour(first["right"], {255, 0, 0}, "right at 0.25 s");
    const auto& second = report["samples"][1];
    EXPECT_NEAR(second.value("time", -1.0), 0.75, 1e-6);
    expectColour(second["left"], {0, 255, 0}, "left at 0.75 s");
    expectColour(second["right"], {0, 0, 255}, "right at 0.75 s");
}

TEST_F(PlaybackTest, MediainfoReadsWhatFfprobeReads)
{
    const std::string file = "'" + video().string() + "'";
    const auto probe = commandOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                     "stream=profile,width,height,r_frame_rate,nb_frames,nb_read_frames -of json " +
                                     file);
    ASSERT_TRUE(probe);
    const auto stream = nlohmann::json::parse(*probe)["streams"][0];

    const auto info = commandOutput("mediainfo --Output=JSON " + file);
    ASSERT_TRUE(info) << "mediainfo is needed (scripts/install-deps installs it)";
    const auto media = nlohmann::json::parse(*info);
    nlohmann::json track;
    for (const auto& t : media["media"]["track"]) {
        if (t.value("@type", "") == "Video") track = t;
    }
    ASSERT_FALSE(track.is_null()) << *info;

    EXPECT_EQ(stream.value("profile", ""), "High");
    EXPECT_EQ(track.value("Format", ""), "AVC");
    EXPECT_EQ(track.value("Format_Profile", ""), stream.value("profile", "?"));

    EXPECT_EQ(stream.value("width", 0), kWidth);
    EXPECT_EQ(stream.value("height", 0), kHeight);
    EXPECT_EQ(std::stoi(track.value("Width", "0")), stream.value("width", -1));
    EXPECT_EQ(std::stoi(track.value("Height", "0")), stream.value("height", -1));

    EXPECT_EQ(stream.value("r_frame_rate", ""), std::to_string(kFps) + "/1");
    EXPECT_DOUBLE_EQ(std::stod(track.value("FrameRate", "0")), static_cast<double>(kFps));

    EXPECT_EQ(stream.value("nb_frames", ""), std::to_string(kFrames));
    EXPECT_EQ(stream.value("nb_read_frames", ""), std::to_string(kFrames));
    EXPECT_EQ(track.value("FrameCount", ""), stream.value("nb_frames", "?"));
}

} // namespace
} // namespace playback
