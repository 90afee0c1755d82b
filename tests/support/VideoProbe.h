#pragma once

// Reads back videos, and makes test images, with the ffprobe and ffmpeg programs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace plovex::testing {

struct ProbedFrame {
    double time = 0;
    bool key = false;
};

struct ProbedVideo {
    bool readable = false;                     // ffprobe read the file and found a video stream
    std::map<std::string, std::string> stream; // key=value of the first video stream
    std::map<std::string, std::string> format; // key=value of the container
    std::vector<ProbedFrame> frames;           // decoded frames in presentation order

    std::string streamValue(const std::string& key) const;
    std::string formatValue(const std::string& key) const;

    std::string codec() const { return streamValue("codec_name"); }
    std::string profile() const { return streamValue("profile"); }
    int width() const;
    int height() const;
    long frameCount() const;                                              // frames decoded
    std::string frameRate() const { return streamValue("r_frame_rate"); } // e.g. "30/1"
    double duration() const;                                              // seconds, from the container
};

// One ffprobe pass over the first video stream: its fields, the container's, and every
// decoded frame.
ProbedVideo probeVideo(const std::filesystem::path& path);

// True when ffmpeg decodes every frame without reporting an error.
bool decodesCleanly(const std::filesystem::path& path);

// Decodes every frame to tightly packed BGRA, full range, BT.709 as tagged.
std::vector<std::vector<std::uint8_t>> decodeFramesBGRA(const std::filesystem::path& path, int width, int height);

// PSNR over the colour channels of two BGRA images; `expected` may have padded rows.
double psnrBGR(const std::uint8_t* expected, std::size_t expectedBytesPerRow, const std::vector<std::uint8_t>& actual,
               int width, int height);

// A still image made by ffmpeg from one of its lavfi sources (e.g. "color=c=red:s=32x24");
// throws with ffmpeg's message when it cannot.
void makeImage(const std::filesystem::path& path, const std::string& lavfiSource);

} // namespace plovex::testing
