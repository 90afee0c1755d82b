/*
 * Runs ffprobe and ffmpeg through runProcess and turns their output into test results. probeVideo
 * asks ffprobe for chosen stream, format and frame fields of the first video stream, then parses
 * its section-based text into a ProbedVideo. That struct's accessors read the maps back, answering
 * empty text or zero for missing or non-numeric values. decodesCleanly, decodeFramesBGRA and
 * makeImage run ffmpeg directly, and psnrBGR compares a decoded frame with expected pixels.
 */
#include "VideoProbe.h"

#include "ChildProcess.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace plovex::testing {
namespace {

const char* const streamFields = "codec_name,profile,width,height,pix_fmt,r_frame_rate,avg_frame_rate,nb_frames,"
                                 "nb_read_frames,time_base,color_range,color_space,color_transfer,color_primaries,"
                                 "bit_rate";
const char* const formatFields = "format_name,duration,size,bit_rate,nb_streams";
const char* const frameFields = "key_frame,best_effort_timestamp_time";

std::string valueIn(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// Text that stol cannot parse, such as the empty string for a missing key, gives 0. Leading digits
// are still taken, so "12x" gives 12.
long number(const std::string& text)
{
    try {
        return std::stol(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

std::string ProbedVideo::streamValue(const std::string& key) const { return valueIn(stream, key); }
std::string ProbedVideo::formatValue(const std::string& key) const { return valueIn(format, key); }
int ProbedVideo::width() const { return static_cast<int>(number(streamValue("width"))); }
int ProbedVideo::height() const { return static_cast<int>(number(streamValue("height"))); }
long ProbedVideo::frameCount() const { return number(streamValue("nb_read_frames")); }

double ProbedVideo::duration() const
{
    try {
        return std::stod(formatValue("duration"));
    } catch (const std::exception&) {
        return 0;
    }
}

ProbedVideo probeVideo(const std::filesystem::path& path)
{
    const auto result = runProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         std::string("stream=") + streamFields + ":format=" + formatFields + ":frame=" + frameFields, path.string()});
    ProbedVideo video;
    // The default writer: "[SECTION]", key=value lines, "[/SECTION]"; nested sections
    // (a frame's side data) are skipped.
    std::istringstream lines(result.out);
    std::string section;
    int depth = 0;
    ProbedFrame frame;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            if (line[1] == '/') {
                if (--depth == 0 && section == "FRAME") video.frames.push_back(frame);
            } else if (depth++ == 0) {
                section = line.substr(1, line.size() - 2);
                frame = {};
            }
            continue;
        }
        const auto equals = line.find('=');
        if (depth != 1 || equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (section == "STREAM") {
            video.stream[key] = value;
        } else if (section == "FORMAT") {
            video.format[key] = value;
        } else if (section == "FRAME") {
            if (key == "key_frame") frame.key = value == "1";
            if (key == "best_effort_timestamp_time") frame.time = std::atof(value.c_str());
        }
    }
    // With -select_streams v:0, a file without a video stream prints no STREAM section. The stream
    // map then stays empty, and the file counts as unreadable even when ffprobe succeeds.
    video.readable = result.succeeded() && !video.stream.empty();
    return video;
}

bool decodesCleanly(const std::filesystem::path& path)
{
    const auto result = runProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "null", "-"});
    // With -v error, anything on stderr is an error message, so any text there fails the check.
    return result.succeeded() && result.err.empty();
}

std::vector<std::vector<std::uint8_t>> decodeFramesBGRA(const std::filesystem::path& path, int width, int height)
{
    const auto result = runProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-vf",
         "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int+bicubic,format=bgra",
         "-f", "rawvideo", "-"});
    const std::string& raw = result.out;
    const std::size_t frameSize = static_cast<std::size_t>(width) * height * 4;
    std::vector<std::vector<std::uint8_t>> frames;
    // The output is cut into whole frames of width * height * 4 bytes, and a trailing partial
    // frame is dropped. A zero frame size yields no frames. With 2 x 2 frames, 40 bytes give 2
    // frames with 8 bytes left over.
    for (std::size_t offset = 0; frameSize > 0 && offset + frameSize <= raw.size(); offset += frameSize) {
        frames.emplace_back(raw.begin() + offset, raw.begin() + offset + frameSize);
    }
    return frames;
}

double psnrBGR(const std::uint8_t* expected, std::size_t expectedBytesPerRow, const std::vector<std::uint8_t>& actual,
               int width, int height)
{
    double squared = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only channels 0 to 2 are compared, so byte 3 of each pixel is ignored. `expected` is
            // addressed with its row stride, and `actual` as tightly packed.
            for (int c = 0; c < 3; ++c) {
                const double difference = double(expected[y * expectedBytesPerRow + x * 4 + c]) -
                                          double(actual[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
                squared += difference * difference;
            }
        }
    }
    const double mean = squared / (3.0 * width * height);
    // Identical images would give an infinite ratio, so they answer 99. If every channel differs
    // by 1, the mean is 1 and the result is 10 * log10(65025), about 48.1.
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

void makeImage(const std::filesystem::path& path, const std::string& lavfiSource)
{
    const auto result = runProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", lavfiSource, "-frames:v", "1", path.string()});
    // -y lets ffmpeg overwrite an existing file. The existence check also catches a zero exit that
    // wrote nothing.
    if (!result.succeeded() || !std::filesystem::exists(path))
        throw std::runtime_error("ffmpeg could not make " + path.string() + ": " + result.err);
}

} // namespace plovex::testing
