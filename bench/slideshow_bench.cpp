// Photo slideshow benchmark: our encoder against the ffmpeg command line and
// against x264 alone on the same, already composed frames.
//
//   slideshow_bench [--frames N] [--repeat N] [--keep DIR]
//                   [--only ours|ffmpeg|floor|long|album|thumbnails|grid|panorama|same]
//
// Prints wall time, frames per second, CPU time and peak resident memory of each, on all cores
// and pinned to two (taskset -c 0,1), with the ratios to the floor. The album case encodes 20
// and then 400 distinct photos, three frames each, for the peak memory of each. The thumbnails,
// grid, panorama and same cases encode 1280x720 frames, each in a fresh process stopped above
// 6 GiB resident.

#include "PlovexVideo/ComposeFrame.h"
#include "PlovexVideo/EncodeOptions.h"
#include "PlovexVideo/EncodeVideo.h"
#include "assetwriter/FrameConverter.h"
#include "corevideo/PixelBufferPool.h"
#include "graphics/BitmapCache.h"
#include "graphics/ColorSpace.h"
#include "imageio/Image.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int photoWidth = 4032;
constexpr int photoHeight = 3024;
constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
constexpr int fps = 30;
constexpr int bitRate = 8000000;
constexpr int photoCount = 5;
constexpr int holdFrames = 60; // a photo leads for two seconds
constexpr int fadeFrames = 15; // then the next one fades in over half a second

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A deterministic photo-like picture: soft gradients, a sky, hills, discs and grain.
void writePhoto(const std::string& path, int seed)
{
    std::vector<JSAMPLE> row(static_cast<std::size_t>(photoWidth) * 3);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    jpeg_stdio_dest(&info, file);
    info.image_width = photoWidth;
    info.image_height = photoHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::uint32_t noise = 2166136261u ^ static_cast<std::uint32_t>(seed * 7919);
    const double hue = seed * 1.3;
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        const double v = double(y) / photoHeight;
        for (int x = 0; x < photoWidth; ++x) {
            const double u = double(x) / photoWidth;
            const double hill = 0.6 + 0.08 * std::sin(u * 9 + seed) + 0.05 * std::sin(u * 23 + hue);
            double r, g, b;
            if (v < hill) {
                r = 90 + 100 * v + 40 * std::sin(hue);
                g = 140 + 80 * v;
                b = 230 - 60 * v;
            } else {
                r = 70 + 60 * std::sin(u * 40 + hue) * (v - hill) * 3;
                g = 110 + 50 * std::cos(u * 17 + v * 30);
                b = 50 + 30 * std::sin(hue + v * 11);
            }
            for (int disc = 0; disc < 4; ++disc) {
                const double cx = 0.2 + 0.2 * disc + 0.05 * std::sin(seed + disc);
                const double cy = 0.3 + 0.1 * std::cos(seed * 2 + disc);
                const double d = std::hypot((u - cx) * 4.0 / 3.0, v - cy);
                if (d < 0.06 + 0.01 * disc) {
                    r = 240 - 30 * disc;
                    g = 200 - 40 * disc + 20 * seed;
                    b = 90 + 30 * disc;
                }
            }
            noise = noise * 1664525u + 1013904223u;
            const double grain = double(noise >> 27) - 16;
            row[x * 3 + 0] = static_cast<JSAMPLE>(std::clamp(r + grain, 0.0, 255.0));
            row[x * 3 + 1] = static_cast<JSAMPLE>(std::clamp(g + grain, 0.0, 255.0));
            row[x * 3 + 2] = static_cast<JSAMPLE>(std::clamp(b + grain, 0.0, 255.0));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// A photo of its own made from `base` without decoding it: the brightness of a band of blocks,
// placed by `variant`, is shifted in the stored coefficients.
void writeVariant(const std::string& base, const std::string& path, int variant)
{
    FILE* in = std::fopen(base.c_str(), "rb");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!in || !out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    jpeg_decompress_struct source{};
    jpeg_error_mgr sourceErrors{};
    source.err = jpeg_std_error(&sourceErrors);
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, in);
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    const jpeg_component_info& luma = source.comp_info[0];
    const JDIMENSION bandTop = static_cast<JDIMENSION>((variant * 37) % std::max(1, int(luma.height_in_blocks) - 40));
    const int shift = (variant % 2 ? 1 : -1) * (8 + variant % 23);
    for (JDIMENSION row = bandTop; row < bandTop + 40 && row < luma.height_in_blocks; ++row) {
        JBLOCKARRAY blocks =
            source.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&source), coefficients[0], row, 1, TRUE);
        for (JDIMENSION x = (variant * 53) % 40; x < luma.width_in_blocks; ++x) blocks[0][x][0] += shift;
    }
    jpeg_compress_struct target{};
    jpeg_error_mgr targetErrors{};
    target.err = jpeg_std_error(&targetErrors);
    jpeg_create_compress(&target);
    jpeg_stdio_dest(&target, out);
    jpeg_copy_critical_parameters(&source, &target);
    jpeg_write_coefficients(&target, coefficients);
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    std::fclose(in);
    std::fclose(out);
}

// `count` distinct photos made from the base photos on a few threads; those below `first` exist already.
std::vector<std::string> albumPhotos(const std::vector<std::string>& bases, const fs::path& dir, int count,
                                     int first = 0)
{
    std::vector<std::string> photos(count);
    for (int i = 0; i < count; ++i) photos[i] = (dir / ("album" + std::to_string(i) + ".jpg")).string();
    std::atomic<int> next{first};
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) writeVariant(bases[i % bases.size()], photos[i], i);
        });
    }
    return photos;
}

constexpr int albumHold = 3; // frames per photo in the album case

// Each photo covers the frame by width, zooming in slightly; on its last frame the next one is
// half faded in over it.
std::vector<std::vector<double>> albumFrames(int photos, int width = frameWidth, int height = frameHeight)
{
    std::vector<std::vector<double>> frames(static_cast<std::size_t>(photos) * albumHold);
    const auto cover = [width, height](std::vector<double>& numbers, int photo, int local, double alpha) {
        const double zoom = 1.0 + 0.01 * local;
        const double w = width * zoom;
        const double h = w * photoHeight / photoWidth;
        numbers.insert(numbers.end(), {double(photo), (width - w) / 2, (height - h) / 2, w, h, alpha});
    };
    for (int p = 0; p < photos; ++p) {
        for (int local = 0; local < albumHold; ++local) {
            auto& numbers = frames[static_cast<std::size_t>(p) * albumHold + local];
            cover(numbers, p, local, 1.0);
            if (local == albumHold - 1 && p + 1 < photos) cover(numbers, p + 1, 0, 0.5);
        }
    }
    return frames;
}

// The memory cases' frame size.
constexpr int smallWidth = 1280;
constexpr int smallHeight = 720;
constexpr int thumbWidth = 64;
constexpr int thumbHeight = 48;
constexpr int gridFrames = 30;       // the grid case's opening
constexpr int thumbnailsLength = 60; // frames of the thumbnails case, whatever the number of photos
constexpr int panoramaWidth = 65534;
constexpr int panoramaHeight = 1524;
constexpr int panoramaEntries = 16; // entries of the one panorama, one 1280x30 row each
constexpr int panoramaFrames = 10;
constexpr int sameEntries = 500;
constexpr long memoryLimitKilobytes = 6L * 1024 * 1024;

// Every photo as a 64x48 thumbnail, in rows across the frame.
void thumbnailGrid(std::vector<double>& numbers, int photos)
{
    constexpr int columns = smallWidth / thumbWidth;
    for (int p = 0; p < photos; ++p) {
        numbers.insert(numbers.end(), {double(p), double(p % columns * thumbWidth), double(p / columns * thumbHeight),
                                       double(thumbWidth), double(thumbHeight), 1.0});
    }
}

// The grid of all photos on each of `frameCount` frames (0: one per photo), and on top, in
// turn, each photo once at 1.5 times the frame, for an equal run of frames.
std::vector<std::vector<double>> thumbnailsFrames(int photos, int frameCount = 0)
{
    if (frameCount == 0) frameCount = photos;
    std::vector<std::vector<double>> frames(frameCount);
    for (int f = 0; f < frameCount; ++f) {
        const int p = static_cast<int>(std::int64_t{f} * photos / frameCount);
        thumbnailGrid(frames[f], photos);
        frames[f].insert(frames[f].end(),
                         {double(p), -smallWidth / 4.0, -smallHeight / 4.0, smallWidth * 1.5, smallHeight * 1.5, 1.0});
    }
    return frames;
}

// The grid of all photos for 30 frames, then the album.
std::vector<std::vector<double>> gridAlbumFrames(int photos)
{
    std::vector<std::vector<double>> frames(gridFrames);
    for (auto& numbers : frames) thumbnailGrid(numbers, photos);
    auto album = albumFrames(photos, smallWidth, smallHeight);
    frames.insert(frames.end(), std::make_move_iterator(album.begin()), std::make_move_iterator(album.end()));
    return frames;
}

// Each entry of the panorama in its own 1280x30 row.
std::vector<std::vector<double>> panoramaRows(int entries)
{
    std::vector<std::vector<double>> frames(panoramaFrames);
    for (auto& numbers : frames) {
        for (int i = 0; i < entries; ++i) {
            numbers.insert(numbers.end(), {double(i), 0.0, i * 30.0, double(smallWidth), 30.0, 1.0});
        }
    }
    return frames;
}

// The frames of a memory case for `images` entries; empty for an unknown case.
std::vector<std::vector<double>> memoryCaseFrames(const std::string& name, int images)
{
    if (name == "thumbnails") return thumbnailsFrames(images, thumbnailsLength);
    if (name == "thumbnails-per-photo") return thumbnailsFrames(images);
    if (name == "grid") return gridAlbumFrames(images);
    if (name == "album") return albumFrames(images, smallWidth, smallHeight);
    if (name == "panorama") return panoramaRows(images);
    return {};
}

// An RGB PNG of horizontal gradients crossed by stripes, compressed lightly.
void writePanorama(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!file || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, panoramaWidth, panoramaHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(panoramaWidth) * 3);
    for (int y = 0; y < panoramaHeight; ++y) {
        for (int x = 0; x < panoramaWidth; ++x) {
            const bool stripe = (x / 97 + y / 61) % 5 == 0;
            row[x * 3 + 0] = static_cast<png_byte>(stripe ? 230 : x * 255 / panoramaWidth);
            row[x * 3 + 1] = static_cast<png_byte>(stripe ? 40 : y * 255 / panoramaHeight);
            row[x * 3 + 2] = static_cast<png_byte>(stripe ? 90 : (x / 256 + y) % 256);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Placement of photo `photo` in its own `local`-th frame: cover the frame, zooming in slowly about the centre.
void place(std::vector<double>& numbers, int photo, int local, double alpha)
{
    const double coverScale = double(frameWidth) / photoWidth; // 4:3 photos cover a 16:9 frame by width
    const double zoom = 1.0 + 0.1 * local / (holdFrames + fadeFrames);
    const double w = photoWidth * coverScale * zoom;
    const double h = photoHeight * coverScale * zoom;
    numbers.insert(numbers.end(), {double(photo), (frameWidth - w) / 2, (frameHeight - h) / 2, w, h, alpha});
}

// Two placements per frame: the leading photo, and the next one, which is transparent
// except while it fades in.
std::vector<std::vector<double>> slideshowFrames(int count)
{
    std::vector<std::vector<double>> frames(count);
    for (int f = 0; f < count; ++f) {
        const int slot = f / holdFrames;
        const int local = f % holdFrames;
        auto& numbers = frames[f];
        if (slot > 0 && local < fadeFrames) {
            place(numbers, (slot - 1) % photoCount, local + holdFrames, 1.0);
            place(numbers, slot % photoCount, local, double(local + 1) / (fadeFrames + 1));
        } else {
            place(numbers, slot % photoCount, local, 1.0);
            place(numbers, (slot + 1) % photoCount, 0, 0.0);
        }
    }
    return frames;
}

int slideshowLength() { return (photoCount - 1) * holdFrames + holdFrames + fadeFrames; }

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
    bool overLimit = false; // stopped for passing the memory limit
    // Our encodes only: frames whose drawing had to wait for a photo's pixels, and how long.
    long drawWaits = -1;
    double cachePeakMiB = 0; // the photo cache's own peak: levels held and decodes in flight
    double drawWaitSeconds = 0;
};

double cpuSeconds(const rusage& usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of a running process, sampled from /proc/<pid>/status. VmHWM belongs
// to the process's current memory map, so it starts afresh at exec and never holds this
// program's own memory (rusage's ru_maxrss for a child would).
// With a limit, it kills the process once the peak passes it.
class PeakWatcher {
public:
    explicit PeakWatcher(pid_t pid, long limitKilobytes = 0)
        : thread_([this, pid, limitKilobytes](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  sample(pid);
                  if (limitKilobytes > 0 && peak_.load() > limitKilobytes && !over_.exchange(true)) kill(pid, SIGKILL);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }

    bool over() const { return over_.load(); }

    long stop()
    {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        return peak_.load();
    }

private:
    void sample(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                const long kilobytes = std::atol(line.c_str() + 6);
                if (kilobytes > peak_.load()) peak_.store(kilobytes);
            }
        }
    }

    std::atomic<long> peak_{0};
    std::atomic<bool> over_{false};
    std::jthread thread_;
};

struct Child {
    pid_t pid = -1;
    std::unique_ptr<PeakWatcher> watcher;
};

// Where a run may execute: every core, or the first two (taskset -c 0,1).
enum class Cores { all, two };

// Starts a program with the given arguments; when asked, with a pipe to its standard input.
Child spawn(const std::vector<std::string>& arguments, int* stdinWriter, Cores cores = Cores::all,
            long limitKilobytes = 0)
{
    int input[2] = {-1, -1};
    if (stdinWriter && pipe2(input, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinWriter) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    std::vector<std::string> command;
    if (cores == Cores::two) command = {"taskset", "-c", "0,1"}; // taskset execs the program in its own process
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Child child;
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (stdinWriter) {
        close(input[0]);
        *stdinWriter = input[1];
    }
    if (child.pid > 0) child.watcher = std::make_unique<PeakWatcher>(child.pid, limitKilobytes);
    return child;
}

Run finish(Child& child, Clock::time_point start)
{
    Run run;
    if (child.pid <= 0) return run;
    siginfo_t exited{};
    waitid(P_PID, static_cast<id_t>(child.pid), &exited, WEXITED | WNOWAIT);
    run.seconds = secondsSince(start);
    run.peakKilobytes = child.watcher->stop();
    run.overLimit = child.watcher->over();
    int status = 0;
    rusage usage{};
    wait4(child.pid, &status, 0, &usage);
    run.cpuSeconds = cpuSeconds(usage);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::vector<std::string> x264Arguments(const std::string& output)
{
    return {"-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-profile:v",
            "high",
            "-b:v",
            std::to_string(bitRate),
            "-maxrate",
            std::to_string(2 * bitRate),
            "-bufsize",
            std::to_string(2 * bitRate),
            "-g",
            std::to_string(fps),
            "-keyint_min",
            std::to_string(fps / 10),
            "-pix_fmt",
            "yuv420p",
            "-color_primaries",
            "bt709",
            "-color_trc",
            "bt709",
            "-colorspace",
            "bt709",
            "-color_range",
            "tv",
            "-movflags",
            "+faststart",
            "-y",
            output};
}

Run ffmpegSlideshow(const std::vector<std::string>& photos, const std::string& output)
{
    std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-nostdin"};
    for (const auto& photo : photos) arguments.insert(arguments.end(), {"-i", photo});
    std::string graph;
    const int segment = holdFrames + fadeFrames;
    for (int i = 0; i < photoCount; ++i) {
        // Upscaling before zoompan is the usual cure for its whole-pixel jitter; ours zooms smoothly.
        graph += "[" + std::to_string(i) + ":v]scale=8000:-1,crop=8000:4500,zoompan=z='1+0.1*on/" +
                 std::to_string(segment) + "':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=" + std::to_string(segment) +
                 ":s=" + std::to_string(frameWidth) + "x" + std::to_string(frameHeight) +
                 ":fps=" + std::to_string(fps) + ",format=yuv420p,settb=1/" + std::to_string(fps) + "[v" +
                 std::to_string(i) + "];";
    }
    std::string last = "[v0]";
    for (int i = 1; i < photoCount; ++i) {
        const std::string next = i == photoCount - 1 ? "[out]" : "[x" + std::to_string(i) + "]";
        char offset[32];
        std::snprintf(offset, sizeof offset, "%.3f", double(i * holdFrames) / fps);
        graph += last + "[v" + std::to_string(i) +
                 "]xfade=transition=fade:duration=" + std::to_string(double(fadeFrames) / fps) + ":offset=" + offset +
                 next + (next == "[out]" ? "" : ";");
        last = next;
    }
    arguments.insert(arguments.end(),
                     {"-filter_complex", graph, "-map", "[out]", "-frames:v", std::to_string(slideshowLength())});
    const auto x264 = x264Arguments(output);
    arguments.insert(arguments.end(), x264.begin(), x264.end());
    const auto start = Clock::now();
    Child child = spawn(arguments, nullptr);
    return finish(child, start);
}

double cpuSecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double threadCpuSeconds() { return cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID); }

// Helper threads included: composition draws in bands on several threads.
double processCpuSeconds() { return cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID); }

struct ComposedFrames {
    std::vector<std::uint8_t> yuv;            // every frame, 4:2:0, one after another
    double composeMilliseconds = 0;           // CPU, all threads
    double composeWallMilliseconds = 0;       // mean: photos decode on their first draw
    double composeMedianWallMilliseconds = 0; // median frame
    double loadMilliseconds = 0;
    std::uint64_t decodes = 0; // times a photo's pixels were decoded while composing
};

// Composes every frame with composeFrame and converts it to 4:2:0, as the floor's input.
ComposedFrames composeAll(const std::vector<std::string>& photos, const std::vector<std::vector<double>>& frames)
{
    ComposedFrames composed;
    std::vector<std::shared_ptr<const platform::graphics::Bitmap>> bitmaps;
    const double loadStart = threadCpuSeconds();
    for (const auto& photo : photos) bitmaps.push_back(platform::imageio::Image::fromFile(photo)->bitmap());
    composed.loadMilliseconds = (threadCpuSeconds() - loadStart) * 1000 / photos.size();
    const auto colorSpace = platform::graphics::ColorSpace::createDeviceRGB();
    auto pool = platform::corevideo::PixelBufferPool::create(frameWidth, frameHeight);
    platform::foundation::Error error;
    auto converter = platform::assetwriter::FrameConverter::create(frameWidth, frameHeight, &error);
    const std::size_t lumaSize = std::size_t{frameWidth} * frameHeight;
    const std::size_t frameSize = lumaSize * 3 / 2;
    composed.yuv.resize(frameSize * frames.size());
    double composeSeconds = 0;
    double composeWallSeconds = 0;
    std::vector<double> frameWallSeconds;
    const auto decodesBefore = platform::graphics::BitmapCache::statistics().decodes;
    for (std::size_t j = 0; j < frames.size(); ++j) {
        std::shared_ptr<platform::corevideo::PixelBuffer> buffer;
        platform::corevideo::createPixelBuffer(pool, buffer);
        buffer->lockBaseAddress(platform::corevideo::lockFlagsNone);
        std::unique_ptr<platform::graphics::BitmapContext> context;
        const double start = processCpuSeconds();
        const auto wallStart = Clock::now();
        plovex::composeFrame(buffer->baseAddress(), buffer->bytesPerRow(), frameWidth, frameHeight, colorSpace, bitmaps,
                             frames[j], context);
        composeSeconds += processCpuSeconds() - start;
        frameWallSeconds.push_back(secondsSince(wallStart));
        composeWallSeconds += frameWallSeconds.back();
        AVFrame* frame = av_frame_alloc();
        std::uint8_t* base = composed.yuv.data() + j * frameSize;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = frameWidth;
        frame->height = frameHeight;
        frame->data[0] = base;
        frame->data[1] = base + lumaSize;
        frame->data[2] = base + lumaSize + lumaSize / 4;
        frame->linesize[0] = frameWidth;
        frame->linesize[1] = frame->linesize[2] = frameWidth / 2;
        converter->convert(*buffer, frame, &error);
        av_frame_free(&frame);
        buffer->unlockBaseAddress(platform::corevideo::lockFlagsNone);
    }
    composed.composeMilliseconds = composeSeconds * 1000 / frames.size();
    composed.composeWallMilliseconds = composeWallSeconds * 1000 / frames.size();
    composed.decodes = platform::graphics::BitmapCache::statistics().decodes - decodesBefore;
    if (!frameWallSeconds.empty()) {
        const auto middle = frameWallSeconds.begin() + frameWallSeconds.size() / 2;
        std::nth_element(frameWallSeconds.begin(), middle, frameWallSeconds.end());
        composed.composeMedianWallMilliseconds = *middle * 1000;
    }
    return composed;
}

void printComposition(const ComposedFrames& composed)
{
    std::printf("composeFrame, 2 placements     %8.2f ms wall, median frame (goal <= 4; mean %.2f ms with each photo's "
                "decoding on its first draw, %.2f ms CPU all threads)\n",
                composed.composeMedianWallMilliseconds, composed.composeWallMilliseconds, composed.composeMilliseconds);
    std::printf("loading one photo              %8.2f ms CPU; photos decoded while composing: %llu\n",
                composed.loadMilliseconds, static_cast<unsigned long long>(composed.decodes));
}

// Times ffmpeg encoding the composed frames, handed over through a pipe from memory.
Run x264Floor(const ComposedFrames& composed, const std::string& output, Cores cores = Cores::all)
{
    std::vector<std::string> arguments = {"ffmpeg",
                                          "-v",
                                          "error",
                                          "-f",
                                          "rawvideo",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-s",
                                          std::to_string(frameWidth) + "x" + std::to_string(frameHeight),
                                          "-framerate",
                                          std::to_string(fps),
                                          "-color_range",
                                          "tv",
                                          "-i",
                                          "pipe:0"};
    const auto x264 = x264Arguments(output);
    arguments.insert(arguments.end(), x264.begin(), x264.end());
    int writer = -1;
    const auto start = Clock::now();
    Child child = spawn(arguments, &writer, cores);
    std::size_t written = 0;
    while (written < composed.yuv.size()) {
        const ssize_t n = write(writer, composed.yuv.data() + written, composed.yuv.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(writer);
    return finish(child, start);
}

// The median run by wall time and, apart, the median CPU time; not ok when any run failed.
Run median(std::vector<Run> runs)
{
    Run result;
    if (runs.empty()) return result;
    for (const Run& run : runs) {
        if (!run.ok) return result;
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    result = runs[runs.size() / 2];
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.cpuSeconds < b.cpuSeconds; });
    result.cpuSeconds = runs[runs.size() / 2].cpuSeconds;
    return result;
}

bool encodeOurs(const std::vector<std::string>& photos, std::vector<std::vector<double>> frames,
                const std::string& output, int width = frameWidth, int height = frameHeight)
{
    auto options = plovex::EncodeOptions::makeDefault();
    options->setOutPath(output);
    options->setWidth(width);
    options->setHeight(height);
    options->setFps(fps);
    options->setBitRate(bitRate);
    options->setImages(photos);
    options->setFrames(std::move(frames));
    try {
        plovex::encodeVideo(*options);
        const auto cache = platform::graphics::BitmapCache::statistics();
        std::ofstream(output + ".waits") << cache.waits << ' ' << cache.waitSeconds << ' '
                                         << double(cache.peakBytes) / (1 << 20) << '\n';
        return true;
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "encode failed: %s\n", exception.what());
        return false;
    }
}

// Our encode in a fresh process (this program, started again), so that its peak RSS is its own;
// with `album`, the frames of the album case instead of the slideshow.
Run ours(const std::vector<std::string>& photos, int frameCount, const std::string& output, Cores cores = Cores::all,
         bool album = false)
{
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, album ? "--encode-album" : "--encode", std::to_string(frameCount),
                                          output};
    arguments.insert(arguments.end(), photos.begin(), photos.end());
    const auto start = Clock::now();
    Child child = spawn(arguments, nullptr, cores);
    Run run = finish(child, start);
    std::ifstream waits(output + ".waits");
    if (!(waits >> run.drawWaits >> run.drawWaitSeconds >> run.cachePeakMiB)) run.drawWaits = -1;
    waits.close();
    fs::remove(output + ".waits");
    return run;
}

// A memory case's encode (see memoryCaseFrames) in a fresh process, killed above 6 GiB resident.
Run oursMemory(const std::string& name, const std::vector<std::string>& images, const std::string& output)
{
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, "--encode-memory", name, output};
    arguments.insert(arguments.end(), images.begin(), images.end());
    const auto start = Clock::now();
    Child child = spawn(arguments, nullptr, Cores::all, memoryLimitKilobytes);
    Run run = finish(child, start);
    std::ifstream waits(output + ".waits");
    if (!(waits >> run.drawWaits >> run.drawWaitSeconds >> run.cachePeakMiB)) run.drawWaits = -1;
    waits.close();
    fs::remove(output + ".waits");
    return run;
}

// The first three fields of /proc/loadavg: the machine's load over 1, 5 and 15 minutes.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void print(const char* name, int frames, const Run& run)
{
    if (run.overLimit) {
        std::printf("%-30s %5d frames stopped after %.2f s: over 6 GiB\n", name, frames, run.seconds);
        return;
    }
    if (!run.ok) {
        std::printf("%-34s failed\n", name);
        return;
    }
    std::printf("%-30s %5d frames %8.2f s %7.1f frames/s  CPU %7.1f s  peak RSS %7.1f MB", name, frames, run.seconds,
                frames / run.seconds, run.cpuSeconds, run.peakKilobytes / 1024.0);
    if (run.drawWaits >= 0) {
        std::printf("  waited for pixels %ld times, %.0f ms; cache peak %.0f MiB", run.drawWaits,
                    run.drawWaitSeconds * 1000, run.cachePeakMiB);
    }
    std::printf("\n");
}

// Distinct album photos in the temporary folder, made when first asked for and kept.
class AlbumPhotoSet {
public:
    AlbumPhotoSet(const std::vector<std::string>& bases, fs::path dir) : bases_(bases), dir_(std::move(dir)) {}

    std::vector<std::string> first(int count)
    {
        if (count > made_) {
            albumPhotos(bases_, dir_, count, made_);
            made_ = count;
        }
        std::vector<std::string> photos(count);
        for (int i = 0; i < count; ++i) photos[i] = (dir_ / ("album" + std::to_string(i) + ".jpg")).string();
        return photos;
    }

private:
    const std::vector<std::string>& bases_;
    fs::path dir_;
    int made_ = 0;
};

// Peak RSS in MiB, or "over 6 GiB".
std::string peakText(const Run& run)
{
    if (run.overLimit) return "over 6 GiB";
    char text[32];
    std::snprintf(text, sizeof text, "%7.1f MiB", run.peakKilobytes / 1024.0);
    return text;
}

// The ratio of two peaks; a lower bound when the first was stopped at the limit.
void printPeakRatio(const char* label, const Run& large, const Run& small, const char* goal)
{
    if (!small.ok || (!large.ok && !large.overLimit)) return;
    std::printf("%-30s %s%.3f   (goal %s)\n", label, large.overLimit ? "> " : "",
                double(large.peakKilobytes) / small.peakKilobytes, goal);
}

// Thumbnails: every frame holds all photos as 64x48 thumbnails and one of them at 1.5 times the
// frame; peak memory of 20 and of 60 photos.
bool thumbnailsCase(AlbumPhotoSet& album, const fs::path& out)
{
    const std::vector<std::string> photos = album.first(60);
    const std::vector<std::string> few(photos.begin(), photos.begin() + 20);
    std::printf("\nthumbnails: 20 and 60 distinct photos, all as %dx%d thumbnails on each frame and each in turn at "
                "1.5x on top; %dx%d, %d frames\n",
                thumbWidth, thumbHeight, smallWidth, smallHeight, thumbnailsLength);
    const Run small = oursMemory("thumbnails", few, (out / "thumbnails-20.mp4").string());
    const Run large = oursMemory("thumbnails", photos, (out / "thumbnails-60.mp4").string());
    print("ours, thumbnails of 20 photos", thumbnailsLength, small);
    print("ours, thumbnails of 60 photos", thumbnailsLength, large);
    std::printf("peak RSS 60 photos             %s (goal <= 800 MiB)\n", peakText(large).c_str());
    printPeakRatio("peak RSS 60 / 20 photos", large, small, "<= 1.30");
    // The same with one frame per photo: the 20-frame video ends before the encoder's own
    // buffers have filled, so this ratio also counts the encoder growing with the video.
    const Run shortSmall = oursMemory("thumbnails-per-photo", few, (out / "thumbnails-20-short.mp4").string());
    const Run shortLarge = oursMemory("thumbnails-per-photo", photos, (out / "thumbnails-60-short.mp4").string());
    print("ours, 20 photos, frame each", 20, shortSmall);
    print("ours, 60 photos, frame each", 60, shortLarge);
    printPeakRatio("peak RSS 60 / 20, frame each", shortLarge, shortSmall, "none: see above");
    return (small.ok || small.overLimit) && (large.ok || large.overLimit) && (shortSmall.ok || shortSmall.overLimit) &&
           (shortLarge.ok || shortLarge.overLimit);
}

// Grid: 60 photos that open on 30 frames of all their thumbnails, then the album, against the
// album alone.
bool gridCase(AlbumPhotoSet& album, const fs::path& out)
{
    const std::vector<std::string> photos = album.first(60);
    std::printf("\ngrid: 60 distinct photos, %d frames of all as %dx%d thumbnails, then %d frames each; %dx%d\n",
                gridFrames, thumbWidth, thumbHeight, albumHold, smallWidth, smallHeight);
    const Run without = oursMemory("album", photos, (out / "grid-without.mp4").string());
    const Run grid = oursMemory("grid", photos, (out / "grid.mp4").string());
    print("ours, album of 60 photos", 60 * albumHold, without);
    print("ours, grid then album", gridFrames + 60 * albumHold, grid);
    std::printf("peak RSS with grid             %s\n", peakText(grid).c_str());
    printPeakRatio("peak RSS grid / without", grid, without, "<= 1.30");
    return (without.ok || without.overLimit) && (grid.ok || grid.overLimit);
}

// Panorama: one 65534x1524 PNG listed 16 times, each entry in its own 1280x30 row.
bool panoramaCase(const fs::path& dir, const fs::path& out)
{
    const auto start = Clock::now();
    const std::string path = (dir / "panorama.png").string();
    writePanorama(path);
    std::printf("\npanorama: one PNG %dx%d (%.0f MiB, made in %.1f s) as %d entries, each a 1280x30 row; %d frames "
                "%dx%d\n",
                panoramaWidth, panoramaHeight, fs::file_size(path) / 1048576.0, secondsSince(start), panoramaEntries,
                panoramaFrames, smallWidth, smallHeight);
    const Run run =
        oursMemory("panorama", std::vector<std::string>(panoramaEntries, path), (out / "panorama.mp4").string());
    print("ours, panorama rows", panoramaFrames, run);
    std::printf("peak RSS panorama              %s (goal <= 1024 MiB)\n", peakText(run).c_str());
    fs::remove(path);
    return run.ok || run.overLimit;
}

// Same: 500 entries of one photo against 60 distinct photos, both as the album; time per frame.
bool sameCase(AlbumPhotoSet& album, const fs::path& out)
{
    const std::vector<std::string> photos = album.first(60);
    std::printf("\nsame: %d entries of one photo against 60 distinct photos, %d frames each; %dx%d\n", sameEntries,
                albumHold, smallWidth, smallHeight);
    const Run distinct = oursMemory("album", photos, (out / "same-distinct.mp4").string());
    const Run same = oursMemory("album", std::vector<std::string>(sameEntries, photos[0]), (out / "same.mp4").string());
    print("ours, album of 60 photos", 60 * albumHold, distinct);
    print("ours, 500 entries of one photo", sameEntries * albumHold, same);
    if (distinct.ok && same.ok) {
        std::printf("time per frame same / distinct %.3f\n",
                    same.seconds / (sameEntries * albumHold) / (distinct.seconds / (60 * albumHold)));
    }
    return (distinct.ok || distinct.overLimit) && (same.ok || same.overLimit);
}

// The album case: peak memory of 20 and of 400 photos, each encode in a fresh process.
bool albumCase(AlbumPhotoSet& album, const fs::path& out)
{
    const auto start = Clock::now();
    const std::vector<std::string> photos = album.first(400);
    std::printf("\nalbum: 400 distinct photos %dx%d made in %.1f s; %d frames each, %dx%d\n", photoWidth, photoHeight,
                secondsSince(start), albumHold, frameWidth, frameHeight);
    const std::vector<std::string> few(photos.begin(), photos.begin() + 20);
    const Run small = ours(few, 20 * albumHold, (out / "album-20.mp4").string(), Cores::all, true);
    const Run large = ours(photos, 400 * albumHold, (out / "album-400.mp4").string(), Cores::all, true);
    print("ours, album of 20 photos", 20 * albumHold, small);
    print("ours, album of 400 photos", 400 * albumHold, large);
    if (small.ok && large.ok) {
        std::printf("peak RSS 400 photos            %7.1f MiB (goal <= 1536 MiB)\n", large.peakKilobytes / 1024.0);
        std::printf("peak RSS 400 / 20 photos       %.3f   (goal <= 1.30)\n",
                    double(large.peakKilobytes) / small.peakKilobytes);
    }
    return small.ok && large.ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--encode") == 0) {
        return encodeOurs(std::vector<std::string>(argv + 4, argv + argc), slideshowFrames(std::atoi(argv[2])), argv[3])
                   ? 0
                   : 1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--encode-album") == 0) {
        const std::vector<std::string> photos(argv + 4, argv + argc);
        return encodeOurs(photos, albumFrames(static_cast<int>(photos.size())), argv[3]) ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "--encode-memory") == 0) {
        const std::vector<std::string> images(argv + 4, argv + argc);
        auto frames = memoryCaseFrames(argv[2], static_cast<int>(images.size()));
        return !frames.empty() && encodeOurs(images, std::move(frames), argv[3], smallWidth, smallHeight) ? 0 : 1;
    }
    std::string keep;
    std::string only;
    int longFrames = 1800;
    int repeats = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--repeat") == 0) repeats = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--frames") == 0) longFrames = std::max(300, std::atoi(argv[i + 1]));
    }
    std::string pattern = (fs::temp_directory_path() / "plovex-slideshow-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    const fs::path out = keep.empty() ? dir : fs::path(keep);
    fs::create_directories(out);

    std::printf("slideshow: %d photos %dx%d, %d frames %dx%d at %d fps, %.1f Mb/s, veryfast, %u cores\n", photoCount,
                photoWidth, photoHeight, slideshowLength(), frameWidth, frameHeight, fps, bitRate / 1e6,
                std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN))));
    std::printf("load average at start: %s\n", loadAverage().c_str());
    std::vector<std::string> photos;
    for (int i = 0; i < photoCount; ++i) {
        photos.push_back((dir / ("photo" + std::to_string(i) + ".jpg")).string());
        writePhoto(photos.back(), i);
    }

    const int frames = slideshowLength();
    AlbumPhotoSet album(photos, dir);
    // --only <case> runs one part once, for profiling.
    if (!only.empty()) {
        if (only == "ours") print("ours (encodeVideo)", frames, ours(photos, frames, (out / "ours.mp4").string()));
        if (only == "long") {
            for (int r = 0; r < repeats; ++r) {
                const Run short300 = ours(photos, 300, (out / "ours-300.mp4").string());
                const Run longRun = ours(photos, longFrames, (out / "ours-long.mp4").string());
                print("ours, 300 frames", 300, short300);
                print("ours, long", longFrames, longRun);
                std::printf("peak RSS %d / 300 frames       %.3f\n", longFrames,
                            double(longRun.peakKilobytes) / short300.peakKilobytes);
            }
        }
        if (only == "album") albumCase(album, out);
        if (only == "thumbnails") thumbnailsCase(album, out);
        if (only == "grid") gridCase(album, out);
        if (only == "panorama") panoramaCase(dir, out);
        if (only == "same") sameCase(album, out);
        if (only == "ffmpeg")
            print("ffmpeg command line", frames, ffmpegSlideshow(photos, (out / "ffmpeg-cli.mp4").string()));
        if (only == "floor") {
            const ComposedFrames composed = composeAll(photos, slideshowFrames(frames));
            print("x264 floor (composed, piped)", frames, x264Floor(composed, (out / "x264-floor.mp4").string()));
            printComposition(composed);
        }
        fs::remove_all(dir);
        return 0;
    }

    // Others may share the machine: ours and the floor run in turns, on all cores and on two, and
    // the median of each counts.
    const ComposedFrames composed = composeAll(photos, slideshowFrames(frames));
    std::vector<Run> ourRuns, floorRuns, ourPinnedRuns, floorPinnedRuns;
    for (int r = 0; r < repeats; ++r) {
        ourRuns.push_back(ours(photos, frames, (out / "ours.mp4").string()));
        floorRuns.push_back(x264Floor(composed, (out / "x264-floor.mp4").string()));
        ourPinnedRuns.push_back(ours(photos, frames, (out / "ours-2cores.mp4").string(), Cores::two));
        floorPinnedRuns.push_back(x264Floor(composed, (out / "x264-floor-2cores.mp4").string(), Cores::two));
    }
    const Run ourRun = median(ourRuns), floorRun = median(floorRuns);
    const Run ourPinned = median(ourPinnedRuns), floorPinned = median(floorPinnedRuns);
    const Run ffmpegRun = ffmpegSlideshow(photos, (out / "ffmpeg-cli.mp4").string());
    const Run short300 = ours(photos, 300, (out / "ours-300.mp4").string());
    const Run longRun = ours(photos, longFrames, (out / "ours-long.mp4").string());

    std::printf("\nmedians of %d runs each, in turns; load average now: %s\n", repeats, loadAverage().c_str());
    print("ours (encodeVideo)", frames, ourRun);
    print("ffmpeg command line", frames, ffmpegRun);
    print("x264 floor (composed, piped)", frames, floorRun);
    print("ours, 2 cores (taskset -c 0,1)", frames, ourPinned);
    print("x264 floor, 2 cores", frames, floorPinned);
    printComposition(composed);
    if (ourRun.ok && ffmpegRun.ok && floorRun.ok) {
        std::printf("\nours / ffmpeg command line   %.3f   (goal <= 0.125)\n", ourRun.seconds / ffmpegRun.seconds);
        std::printf("ours / x264 floor            %.3f   (goal <= 1.15; CPU %.3f)\n", ourRun.seconds / floorRun.seconds,
                    ourRun.cpuSeconds / floorRun.cpuSeconds);
    }
    if (ourPinned.ok && floorPinned.ok) {
        std::printf("ours / x264 floor, 2 cores   %.3f   (goal <= 1.20; CPU %.3f)\n",
                    ourPinned.seconds / floorPinned.seconds, ourPinned.cpuSeconds / floorPinned.cpuSeconds);
    }
    std::printf("\n");
    print("ours, 300 frames", 300, short300);
    print("ours, long", longFrames, longRun);
    if (short300.ok && longRun.ok) {
        std::printf("peak RSS %d / 300 frames       %.3f   (goal <= 1.10)\n", longFrames,
                    double(longRun.peakKilobytes) / short300.peakKilobytes);
    }
    const bool albumOk = albumCase(album, out);
    const bool thumbnailsOk = thumbnailsCase(album, out);
    const bool gridOk = gridCase(album, out);
    const bool panoramaOk = panoramaCase(dir, out);
    const bool sameOk = sameCase(album, out);
    fs::remove_all(dir);
    return ourRun.ok && ffmpegRun.ok && floorRun.ok && ourPinned.ok && floorPinned.ok && albumOk && thumbnailsOk &&
                   gridOk && panoramaOk && sameOk
               ? 0
               : 1;
}
