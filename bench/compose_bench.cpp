// Prints how long one 1920 x 1080 frame with two scaled placements of 12-megapixel photos takes
// to compose, and how long a 12-megapixel JPEG takes to load (decoding and level preparation).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "PlovexVideo/ComposeFrame.h"
#include "graphics/Bitmap.h"
#include "graphics/BitmapContext.h"
#include "graphics/ColorSpace.h"
#include "graphics/PixelStorage.h"
#include "imageio/Image.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::graphics::Bitmap;

constexpr std::size_t kPhotoWidth = 4032;
constexpr std::size_t kPhotoHeight = 3024;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A photo-like picture: smooth colour fields, fine texture and some hard edges; deterministic.
std::vector<std::uint8_t> photoRgb(unsigned seed)
{
    std::vector<std::uint8_t> rgb(kPhotoWidth * kPhotoHeight * 3);
    std::uint32_t noise = 2463534242u + seed;
    for (std::size_t y = 0; y < kPhotoHeight; ++y) {
        for (std::size_t x = 0; x < kPhotoWidth; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double fx = static_cast<double>(x) / kPhotoWidth;
            const double fy = static_cast<double>(y) / kPhotoHeight;
            const double wave = std::sin((fx * 7 + seed) * 3.1) * std::cos(fy * 5 * 3.1);
            const bool stripe = ((x / 97 + y / 61 + seed) % 5) == 0;
            const int grain = static_cast<int>(noise & 15) - 8;
            std::uint8_t* p = rgb.data() + (y * kPhotoWidth + x) * 3;
            p[0] = static_cast<std::uint8_t>(std::clamp(120 + 80 * wave + 60 * fx + grain, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(stripe ? 220.0 : 90 + 70 * fy + grain, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(60 + 120 * (1 - fy) * fx + grain, 0.0, 255.0));
        }
    }
    return rgb;
}

std::shared_ptr<const Bitmap> bitmapFromRgb(const std::vector<std::uint8_t>& rgb)
{
    platform::graphics::PixelStorage bgra(kPhotoWidth * kPhotoHeight * 4);
    for (std::size_t i = 0; i < kPhotoWidth * kPhotoHeight; ++i) {
        bgra[i * 4] = rgb[i * 3 + 2];
        bgra[i * 4 + 1] = rgb[i * 3 + 1];
        bgra[i * 4 + 2] = rgb[i * 3];
        bgra[i * 4 + 3] = 255;
    }
    return Bitmap::create(kPhotoWidth, kPhotoHeight, std::move(bgra));
}

std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& rgb)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kPhotoWidth;
    info.image_height = kPhotoHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb.data() + std::size_t{info.next_scanline} * kPhotoWidth * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// CPU time of this thread: unlike wall time it leaves out time spent preempted on a busy machine.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Figures {
    double mean = 0;
    double median = 0;
    double best = 0;
    double cpuMedian = 0;
};

template <typename F>
Figures measure(int runs, F&& work)
{
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int i = 0; i < runs; ++i) {
        const double cpuStart = threadCpuMilliseconds();
        const auto start = Clock::now();
        work(i);
        times.push_back(millisecondsSince(start));
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    Figures f;
    for (double t : times) {
        f.mean += t / runs;
    }
    f.median = times[times.size() / 2];
    f.best = times.front();
    f.cpuMedian = cpuTimes[cpuTimes.size() / 2];
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf("%-58s wall: mean %7.2f median %7.2f best %7.2f ms | cpu median %7.2f ms\n", what, f.mean, f.median,
                f.best, f.cpuMedian);
}

} // namespace

int main()
{
    std::printf("preparing two %zux%zu photos...\n", kPhotoWidth, kPhotoHeight);
    const std::vector<std::uint8_t> rgbA = photoRgb(0);
    const std::vector<std::uint8_t> rgbB = photoRgb(1);
    std::shared_ptr<const Bitmap> a;
    std::shared_ptr<const Bitmap> b;
    print("bitmap with halved levels from 12 MP pixels", measure(3, [&](int) { a = bitmapFromRgb(rgbA); }));
    b = bitmapFromRgb(rgbB);

    const std::vector<std::uint8_t> jpeg = encodeJpeg(rgbA);
    std::printf("12 MP JPEG: %zu bytes\n", jpeg.size());
    print("load 12 MP JPEG (decode + premultiply + levels)", measure(5, [&](int) {
              auto image = platform::imageio::Image::fromData(jpeg);
              if (!image || !image->bitmap()) {
                  std::fprintf(stderr, "JPEG did not load\n");
                  std::exit(1);
              }
          }));

    constexpr std::int64_t width = 1920;
    constexpr std::int64_t height = 1080;
    constexpr std::size_t bytesPerRow = 1920 * 4;
    std::vector<std::uint32_t> frame(bytesPerRow / 4 * height);
    const auto colorSpace = platform::graphics::ColorSpace::createDeviceRGB();
    const std::vector<std::shared_ptr<const Bitmap>> images{a, b};

    struct Scenario {
        const char* name;
        std::vector<double> (*numbers)(int frame);
    };
    const Scenario scenarios[] = {
        {"compose 1080p: black background only", [](int) { return std::vector<double>{}; }},
        {"compose 1080p: crossfade of two slowly zooming photos",
         [](int i) {
             const double zoom = 1.0 + 0.0005 * i;
             const double w = 1920 * zoom, h = 1440 * zoom;
             return std::vector<double>{0, (1920 - w) / 2,       (1080 - h) / 2,       w, h, 1,
                                        1, (1920 - w) / 2 - 3.3, (1080 - h) / 2 + 1.7, w, h, 0.5};
         }},
        {"compose 1080p: two photos side by side, fractional edges",
         [](int i) {
             const double shift = 0.37 * i;
             return std::vector<double>{0, 10.5 + shift, 100.25,        940.3, 705.2, 1,
                                        1, 970.75,       200.5 - shift, 930.1, 697.6, 0.8};
         }},
        {"compose 1080p: full-frame cover at exact scale (no levels)",
         [](int) { return std::vector<double>{0, -1056, -972, 4032, 3024, 1, 1, 0, 0, 1920, 1080, 0.5}; }},
    };
    for (const Scenario& s : scenarios) {
        print(s.name, measure(200, [&](int i) {
                  std::unique_ptr<platform::graphics::BitmapContext> context;
                  if (!plovex::composeFrame(frame.data(), bytesPerRow, width, height, colorSpace, images, s.numbers(i),
                                            context)) {
                      std::fprintf(stderr, "cannot draw\n");
                      std::exit(1);
                  }
              }));
    }
    std::printf("goal: compose <= 4 ms per 1080p frame with two scaled placements, one core\n");
    return 0;
}
