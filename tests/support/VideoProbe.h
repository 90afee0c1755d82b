#pragma once

// Reads back videos with the ffprobe and ffmpeg command-line tools.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace plovex::testing {

inline std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline std::string runCommand(const std::string& command)
{
    std::string output;
    struct PipeCloser {
        void operator()(FILE* pipe) const { pclose(pipe); }
    };
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) return output;
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, read);
    return output;
}

struct ProbedFrame {
    double time = 0;
    bool key = false;
};

struct ProbedVideo {
    std::map<std::string, std::string> stream; // key=value of the first video stream
    std::map<std::string, std::string> format; // key=value of the container
    std::vector<ProbedFrame> frames;           // decoded frames in presentation order

    std::string streamValue(const std::string& key) const
    {
        const auto found = stream.find(key);
        return found == stream.end() ? std::string() : found->second;
    }
    std::string formatValue(const std::string& key) const
    {
        const auto found = format.find(key);
        return found == format.end() ? std::string() : found->second;
    }
};

inline std::map<std::string, std::string> parseKeyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

inline ProbedVideo probeVideo(const std::string& path)
{
    ProbedVideo video;
    const std::string quoted = shellQuote(path);
    video.stream = parseKeyValues(
        runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                   "stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,avg_frame_rate,nb_frames,time_base,"
                   "color_range,color_space,color_transfer,color_primaries,bit_rate -of default=nw=1 " +
                   quoted + " 2>/dev/null"));
    video.format = parseKeyValues(runCommand(
        "ffprobe -v error -show_entries format=format_name,duration,size,bit_rate,nb_streams -of default=nw=1 " +
        quoted + " 2>/dev/null"));
    std::istringstream lines(
        runCommand("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,best_effort_timestamp_time "
                   "-of csv=p=0 " +
                   quoted + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        ProbedFrame frame;
        frame.key = line.substr(0, comma) == "1";
        frame.time = std::atof(line.substr(comma + 1).c_str());
        video.frames.push_back(frame);
    }
    return video;
}

// Decodes every frame to tightly packed BGRA, full range, BT.709 as tagged.
inline std::vector<std::vector<std::uint8_t>> decodeFramesBGRA(const std::string& path, int width, int height)
{
    const std::string raw = runCommand(
        "ffmpeg -v error -i " + shellQuote(path) +
        " -vf scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int+bicubic,"
        "format=bgra -f rawvideo - 2>/dev/null");
    const std::size_t frameSize = static_cast<std::size_t>(width) * height * 4;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t offset = 0; frameSize > 0 && offset + frameSize <= raw.size(); offset += frameSize) {
        frames.emplace_back(raw.begin() + offset, raw.begin() + offset + frameSize);
    }
    return frames;
}

// PSNR over the colour channels of two BGRA images; `expected` may have padded rows.
inline double psnrBGR(const std::uint8_t* expected, std::size_t expectedBytesPerRow,
                      const std::vector<std::uint8_t>& actual, int width, int height)
{
    double squared = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double difference = double(expected[y * expectedBytesPerRow + x * 4 + c]) -
                                          double(actual[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
                squared += difference * difference;
            }
        }
    }
    const double mean = squared / (3.0 * width * height);
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

} // namespace plovex::testing
