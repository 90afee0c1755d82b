// Google Benchmark: composing one 1920 x 1080 frame with two scaled placements of 12-megapixel
// photos (wall time and the CPU time of all threads), the pixel paths it is made of, one thread
// each, the conversion of a frame to 4:2:0, and loading a 12-megapixel JPEG (decoding and level
// preparation).
//
//   compose_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "PlovexVideo/ComposeFrame.h"
#include "assetwriter/FrameConverter.h"
#include "assetwriter/Yuv420Conversion.h"
#include "corevideo/PixelBufferPool.h"
#include "dispatch/ConcurrentPerform.h"
#include "graphics/Bitmap.h"
#include "graphics/BitmapContext.h"
#include "graphics/ColorSpace.h"
#include "graphics/PixelStorage.h"
#include "graphics/ScaledBlit.h"
#include "imageio/Image.h"
#include "support/ImageFiles.h"

namespace {

using platform::graphics::Bitmap;

// A 12-megapixel photo: 4032 x 3024 = 12,192,768 pixels, which is 36,578,304 bytes as RGB and
// 48,771,072 bytes as BGRA.
constexpr std::size_t kPhotoWidth = 4032;
constexpr std::size_t kPhotoHeight = 3024;
// The output frame: at 4 bytes per pixel a row is 7680 bytes and the whole frame 8,294,400 bytes.
constexpr std::int64_t kFrameWidth = 1920;
constexpr std::int64_t kFrameHeight = 1080;
// A photo-like picture: smooth colour fields, fine texture and some hard edges; deterministic.
std::vector<std::uint8_t> photoRgb(unsigned seed)
{
    std::vector<std::uint8_t> rgb(kPhotoWidth * kPhotoHeight * 3);
    // Xorshift state. Adding the seed makes photos 0 and 1 differ, and the same seed always gives
    // the same pixels.
    std::uint32_t noise = 2463534242u + seed;
    for (std::size_t y = 0; y < kPhotoHeight; ++y) {
        for (std::size_t x = 0; x < kPhotoWidth; ++x) {
            // One xorshift step per pixel in raster order, so the grain depends on the loop order.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double fx = static_cast<double>(x) / kPhotoWidth;
            const double fy = static_cast<double>(y) / kPhotoHeight;
            // Adding the seed to fx*7 shifts the wave pattern between photos.
            const double wave = std::sin((fx * 7 + seed) * 3.1) * std::cos(fy * 5 * 3.1);
            // Cells are 97 x 61 pixels. Cells where the sum of their coordinates plus the seed is
            // a multiple of 5 form diagonal green bands with hard edges.
            const bool stripe = ((x / 97 + y / 61 + seed) % 5) == 0;
            // The low four bits give a grain from -8 to 7.
            const int grain = static_cast<int>(noise & 15) - 8;
            std::uint8_t* p = rgb.data() + (y * kPhotoWidth + x) * 3;
            // Red ranges from about 32 to 267 before clamping, so the clamp is needed before the
            // cast.
            p[0] = static_cast<std::uint8_t>(std::clamp(120 + 80 * wave + 60 * fx + grain, 0.0, 255.0));
            // Stripe pixels are a fixed 220 with no grain; the rest run from 90 to nearly 160,
            // plus grain.
            p[1] = static_cast<std::uint8_t>(std::clamp(stripe ? 220.0 : 90 + 70 * fy + grain, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(60 + 120 * (1 - fy) * fx + grain, 0.0, 255.0));
        }
    }
    return rgb;
}

std::shared_ptr<const Bitmap> bitmapFromRgb(const std::vector<std::uint8_t>& rgb)
{
    // BM_BitmapWithLevels times this whole function, so the RGB-to-BGRA shuffle is included, not
    // only Bitmap::create.
    platform::graphics::PixelStorage bgra(kPhotoWidth * kPhotoHeight * 4);
    for (std::size_t i = 0; i < kPhotoWidth * kPhotoHeight; ++i) {
        bgra[i * 4] = rgb[i * 3 + 2];
        bgra[i * 4 + 1] = rgb[i * 3 + 1];
        bgra[i * 4 + 2] = rgb[i * 3];
        bgra[i * 4 + 3] = 255;
    }
    return Bitmap::create(kPhotoWidth, kPhotoHeight, std::move(bgra));
}

// CPU time of the whole process, helper threads included.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Reads the process CPU clock, which sums all threads, so parallel work can show more CPU time
    // than wall time.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Adds the process's CPU time per iteration as a counter, next to the wall time.
class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State& state) : state_(state), start_(processCpuMilliseconds()) {}
    ~ProcessCpu()
    {
        // Written on destruction, after the timed loop. kAvgIterations divides the total by the
        // iteration count: for example, 30 ms over 3 iterations reports 10.
        state_.counters["cpu_ms"] =
            benchmark::Counter(processCpuMilliseconds() - start_, benchmark::Counter::kAvgIterations);
    }
    ProcessCpu(const ProcessCpu&) = delete;
    ProcessCpu& operator=(const ProcessCpu&) = delete;

private:
    benchmark::State& state_;
    double start_;
};

struct Photos {
    // Members initialise in declaration order, so rgbA and rgbB exist before the bitmaps and the
    // JPEG read them.
    std::vector<std::uint8_t> rgbA = photoRgb(0);
    std::vector<std::uint8_t> rgbB = photoRgb(1);
    std::shared_ptr<const Bitmap> a = bitmapFromRgb(rgbA);
    std::shared_ptr<const Bitmap> b = bitmapFromRgb(rgbB);
    // Quality 90 JPEG of photo A. Each benchmark calls photos() before starting ProcessCpu, so
    // building this is never counted.
    std::vector<std::uint8_t> jpeg = plovex::testing::encodeJpeg(rgbA.data(), kPhotoWidth, kPhotoHeight, 90);
};

const Photos& photos()
{
    // Function-local static: built by the first benchmark that asks and shared by all later ones.
    static const Photos shared;
    return shared;
}

void BM_BitmapWithLevels(benchmark::State& state)
{
    const auto& rgb = photos().rgbA;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        // Each iteration builds and discards a full bitmap; DoNotOptimize stops the compiler from
        // dropping the call.
        benchmark::DoNotOptimize(bitmapFromRgb(rgb));
    }
}
BENCHMARK(BM_BitmapWithLevels)
    ->Name("bitmap with halved levels from 12 MP pixels")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadJpeg(benchmark::State& state)
{
    const auto& jpeg = photos().jpeg;
    // Reports the encoded size next to the timings.
    state.counters["bytes"] = static_cast<double>(jpeg.size());
    ProcessCpu cpu(state);
    for (auto _ : state) {
        auto image = platform::imageio::Image::fromData(jpeg);
        // A failed decode ends the benchmark with an error instead of timing a quick failure.
        if (!image || !image->bitmap()) {
            state.SkipWithError("JPEG did not load");
            break;
        }
    }
}
BENCHMARK(BM_LoadJpeg)
    ->Name("load 12 MP JPEG (decode + premultiply + levels)")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

using Numbers = std::vector<double> (*)(std::int64_t frame);

// No numbers at all, so only the black background is drawn; this gives the floor for the other
// cases.
std::vector<double> blackOnly(std::int64_t) { return {}; }

std::vector<double> crossfade(std::int64_t i)
{
    // The zoom cycles every 200 frames from 1.0 to 1.0995. At frame 100 the width is 1920*1.05 =
    // 2016 and the height 1512, centred at (-48, -216).
    const double zoom = 1.0 + 0.0005 * static_cast<double>(i % 200);
    const double w = 1920 * zoom, h = 1440 * zoom;
    // The second group repeats the size, moves the origin by -3.3 and +1.7 so its edges fall
    // between pixels, and ends in 0.5 where the first group has 1.
    return {0, (1920 - w) / 2, (1080 - h) / 2, w, h, 1, 1, (1920 - w) / 2 - 3.3, (1080 - h) / 2 + 1.7, w, h, 0.5};
}

std::vector<double> sideBySide(std::int64_t i)
{
    // The shift grows by 0.37 per frame and wraps every 200 frames, reaching 73.63 at frame 199.
    // It moves the first group right and the second group up.
    const double shift = 0.37 * static_cast<double>(i % 200);
    return {0, 10.5 + shift, 100.25, 940.3, 705.2, 1, 1, 970.75, 200.5 - shift, 930.1, 697.6, 0.8};
}

// Full size with its centre on the frame's centre: (1920-4032)/2 = -1056 and (1080-3024)/2 = -972.
std::vector<double> exactCover(std::int64_t) { return {0, -1056, -972, 4032, 3024, 1, 1, 0, 0, 1920, 1080, 0.5}; }

void BM_Compose(benchmark::State& state, Numbers numbers)
{
    const std::vector<std::shared_ptr<const Bitmap>> images{photos().a, photos().b};
    // Tightly packed rows of 7680 bytes, so the vector holds 1920*1080 32-bit pixels.
    constexpr std::size_t bytesPerRow = kFrameWidth * 4;
    std::vector<std::uint32_t> frame(bytesPerRow / 4 * kFrameHeight);
    const auto colorSpace = platform::graphics::ColorSpace::createDeviceRGB();
    std::int64_t i = 0;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        // The context starts empty on every iteration instead of being reused across frames.
        std::unique_ptr<platform::graphics::BitmapContext> context;
        // numbers(i++) gives each iteration a new frame index, so the zooming and sliding cases
        // change from frame to frame. A frame that is not drawn ends the benchmark with an error.
        if (!plovex::composeFrame(frame.data(), bytesPerRow, kFrameWidth, kFrameHeight, colorSpace, images,
                                  numbers(i++), context)
                 .drawn()) {
            state.SkipWithError("cannot draw");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_Compose, black, blackOnly)
    ->Name("compose 1080p: black background only")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Compose, crossfade, crossfade)
    ->Name("compose 1080p: crossfade of two slowly zooming photos")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Compose, sideBySide, sideBySide)
    ->Name("compose 1080p: two photos side by side, fractional edges")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Compose, exactCover, exactCover)
    ->Name("compose 1080p: full-frame cover at exact scale (no levels)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const char* kernelName(platform::graphics::PixelKernel kernel)
{
    switch (kernel) {
    case platform::graphics::PixelKernel::portable:
        return "portable";
    case platform::graphics::PixelKernel::ssse3:
        return "ssse3";
    case platform::graphics::PixelKernel::avx2:
        return "avx2";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

// One placement of the crossfade (level 1 of a photo, about 1.05 times larger than drawn) over
// the whole frame on one thread: opaque copy or half-transparent blend.
void BM_Blit(benchmark::State& state, platform::graphics::PixelKernel kernel, unsigned mask8)
{
    // The returned handle keeps level 1 alive while `level` refers into it.
    const auto held = photos().a->level(1);
    const Bitmap::Level& level = *held;
    const platform::graphics::PixelPlane plane{level.pixels.data(), level.width, level.height, level.bytesPerRow()};
    std::vector<std::uint8_t> frame(kFrameWidth * 4 * kFrameHeight, 40);
    // Drawn at 1958.4 x 1468.8 and centred at (-19.2, -194.4). Each mapping pairs that origin with
    // the source pixels per frame pixel.
    const double w = 1920 * 1.02, h = 1440 * 1.02;
    const platform::graphics::AxisMapping horizontal{(1920 - w) / 2, static_cast<double>(level.width) / w};
    const platform::graphics::AxisMapping vertical{(1080 - h) / 2, static_cast<double>(level.height) / h};
    ProcessCpu cpu(state);
    for (auto _ : state) {
        // Clips to the whole frame. mask8 is 255 for the opaque copy or 128 for the blend.
        platform::graphics::blitScaled(frame.data(), kFrameWidth * 4, plane, true, horizontal, vertical,
                                       {0, 0, kFrameWidth, kFrameHeight}, mask8, kernel);
        // Makes the frame writes count as observable, so the blit loop is not removed.
        benchmark::ClobberMemory();
    }
}

const char* conversionName(platform::assetwriter::ConversionKernel kernel)
{
    // Any kernel other than avx2 is labelled portable.
    return kernel == platform::assetwriter::ConversionKernel::avx2 ? "avx2" : "portable";
}

struct ConversionFrame {
    // BGRA at 7680 bytes a row. The 4:2:0 buffer is 1920*1080*3/2 = 3,110,400 bytes: full-size
    // luma plus two quarter-size chroma planes.
    std::vector<std::uint8_t> bgra = std::vector<std::uint8_t>(kFrameWidth * 4 * kFrameHeight);
    std::vector<std::uint8_t> yuv = std::vector<std::uint8_t>(kFrameWidth * kFrameHeight * 3 / 2);
    ConversionFrame()
    {
        const auto held = photos().a->level(1);
        const Bitmap::Level& level = *held;
        for (std::int64_t y = 0; y < kFrameHeight; ++y) {
            // Copies the top-left 1920 x 1080 of level 1 row by row, because the level is larger
            // than the frame and has its own stride.
            std::copy_n(level.pixels.data() + static_cast<std::size_t>(y) * level.bytesPerRow(), kFrameWidth * 4,
                        bgra.data() + static_cast<std::size_t>(y * kFrameWidth * 4));
        }
    }
};

// The 4:2:0 conversion of one frame on one thread.
void BM_Convert(benchmark::State& state, platform::assetwriter::ConversionKernel kernel)
{
    ConversionFrame frame;
    // Plane pointers into one buffer: luma of 2,073,600 bytes, then U and V of 518,400 bytes each,
    // with chroma rows of 960 bytes.
    std::uint8_t* luma = frame.yuv.data();
    std::uint8_t* u = luma + kFrameWidth * kFrameHeight;
    std::uint8_t* v = u + kFrameWidth * kFrameHeight / 4;
    ProcessCpu cpu(state);
    for (auto _ : state) {
        platform::assetwriter::convertBgraToYuv420(frame.bgra.data(), kFrameWidth * 4, kFrameWidth, kFrameHeight, luma,
                                                   kFrameWidth, u, v, kFrameWidth / 2, kernel);
        benchmark::ClobberMemory();
    }
}

// The conversion as the writer does it: in bands on several threads, fastest path.
void BM_FrameConverter(benchmark::State& state)
{
    // Setup stays outside the timing: a pooled pixel buffer filled with the same frame, and a
    // libav YUV 4:2:0 frame with its own buffers.
    auto pool = platform::corevideo::PixelBufferPool::create(kFrameWidth, kFrameHeight);
    std::shared_ptr<platform::corevideo::PixelBuffer> buffer;
    platform::corevideo::createPixelBuffer(pool, buffer);
    // The buffer stays locked through the loop so its base address remains valid, and is unlocked
    // only afterwards.
    buffer->lockBaseAddress(platform::corevideo::lockFlagsNone);
    ConversionFrame source;
    for (std::int64_t y = 0; y < kFrameHeight; ++y) {
        // Copies one row at a time because the destination stride is the buffer's bytesPerRow, not
        // 7680.
        std::copy_n(source.bgra.data() + static_cast<std::size_t>(y * kFrameWidth * 4), kFrameWidth * 4,
                    static_cast<std::uint8_t*>(buffer->baseAddress()) +
                        static_cast<std::size_t>(y) * buffer->bytesPerRow());
    }
    platform::foundation::Error error;
    auto converter = platform::assetwriter::FrameConverter::create(kFrameWidth, kFrameHeight, &error);
    platform::assetwriter::libav::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kFrameWidth;
    frame->height = kFrameHeight;
    // An alignment of 0 lets libav choose it.
    av_frame_get_buffer(frame.get(), 0);
    ProcessCpu cpu(state);
    for (auto _ : state) {
        converter->convert(*buffer, frame.get(), &error);
    }
    buffer->unlockBaseAddress(platform::corevideo::lockFlagsNone);
}
BENCHMARK(BM_FrameConverter)
    ->Name("convert 1080p to 4:2:0 in bands (as the writer does)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void registerKernelBenchmarks()
{
    // Only kernels this machine offers are registered, so the set of names varies by CPU. Each
    // kernel gets an opaque run and a half-alpha run.
    for (const auto kernel : platform::graphics::availablePixelKernels()) {
        for (const unsigned mask : {255u, 128u}) {
            // For example, "blit 1080p, one thread, half alpha: avx2".
            const std::string name = std::string("blit 1080p, one thread, ") +
                                     (mask == 255 ? "opaque copy: " : "half alpha: ") + kernelName(kernel);
            // RegisterBenchmark copies the name, so the temporary string may go once this call
            // returns.
            benchmark::RegisterBenchmark(name.c_str(), BM_Blit, kernel, mask)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    for (const auto kernel : platform::assetwriter::availableConversionKernels()) {
        const std::string name = std::string("convert 1080p to 4:2:0, one thread: ") + conversionName(kernel);
        benchmark::RegisterBenchmark(name.c_str(), BM_Convert, kernel)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Registration comes before Initialize, so --benchmark_filter also sees these dynamically
    // named cases.
    registerKernelBenchmarks();
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any flag the library did not consume.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Times are wall time; "cpu_ms" is the CPU time of all threads of the process per iteration.
    std::printf("threads for banded work: %zu; goal: compose <= 4 ms wall per 1080p frame with two scaled "
                "placements\n",
                platform::dispatch::concurrentWidth());
    // Runs every registered benchmark that matches the filter, both the static ones and those from
    // registerKernelBenchmarks.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
