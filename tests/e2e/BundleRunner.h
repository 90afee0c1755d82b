#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// How a bundle's process ended.
struct ProcessResult {
    std::string out;
    std::string err;
    std::optional<int> exitStatus; // set when it exited
    std::optional<int> signal;     // set when a signal ended it
    long maxRssKiB = 0;            // peak resident memory of the process

    // The lines it printed on stdout.
    std::vector<std::string> lines() const;
};

// A bundle directory: the executable (hard link, else a copy) beside main.jsbundle.
void writeBundle(const fs::path& dir, const std::string& script);

// Starts the bundle in `dir` with stdin closed, stdout and stderr to files in `dir`.
pid_t startBundle(const fs::path& dir);
// Waits for a process started by startBundle and collects what it printed.
ProcessResult waitBundle(const fs::path& dir, pid_t pid);
// writeBundle + startBundle + waitBundle.
ProcessResult runBundle(const fs::path& dir, const std::string& script);

// JavaScript source of a bundle whose app calls PlovexVideo.encode once per
// argument list (each a JS expression text, without brackets) and prints one
// JSON line per call: {"ok": path} or {"code": ..., "message": ...}.
std::string encodeBundle(const std::vector<std::string>& argumentLists);

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& bytes);
// Runs a shell command; its stdout, or nothing when it fails.
std::optional<std::string> commandOutput(const std::string& command);
std::string shellQuoted(const std::string& text);

// A still image made by ffmpeg from one of its test sources.
void makeImage(const fs::path& path, const std::string& lavfiSource);

struct VideoInfo {
    std::string codec;
    std::string profile;
    int width = 0;
    int height = 0;
    long frames = 0;
    std::string frameRate; // as ffprobe gives it, e.g. "30/1"
    double duration = 0;
    bool decodesCleanly = false; // ffmpeg decodes every frame without an error
};
// nullopt when ffprobe cannot read the file as a video.
std::optional<VideoInfo> probeVideo(const fs::path& path);

} // namespace e2e
