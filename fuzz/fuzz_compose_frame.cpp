// composeFrame on small canvases with arbitrary placements: NaN, infinities, huge,
// negative and fractional numbers, with row padding that must never be written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "PlovexVideo/ComposeFrame.h"
#include "graphics/Bitmap.h"
#include "graphics/BitmapContext.h"
#include "graphics/ColorSpace.h"

namespace {

using platform::graphics::Bitmap;

// Fill byte for the whole buffer. Padding and guard bytes must still hold it after drawing, so any
// other value there means composeFrame wrote outside a row's pixels.
constexpr std::uint8_t kUntouched = 0xA5;
// Because bytesPerRow is a multiple of 4, canvasBytes is too, so the (canvasBytes + 64) / 4 words
// always leave exactly these 64 guard bytes after the last row.
constexpr std::size_t kGuardBytes = 64;

// Aborting makes libFuzzer keep the current input as a crash.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_compose_frame: %s\n", what);
    std::abort();
}

// A leading byte picks one of four kinds: a listed edge value, a value within ±2 (width + height),
// a small integer in -3..40, or any double. With width 10 and height 5, kind 1 gives a value in
// [-30, 30].
double pickNumber(FuzzedDataProvider& in, std::int64_t width, std::int64_t height)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {
        std::numeric_limits<double>::quiet_NaN(),
        inf,
        -inf,
        0.0,
        -0.0,
        0.5,
        1.0,
        -1.0,
        -0.5,
        1e308,
        -1e308,
        9223372036854775808.0,  // 2^63
        -9223372036854775808.0, // -2^63
        4294967296.0,
        32767.5,
        16777217.0,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(),
        static_cast<double>(width),
        static_cast<double>(height),
    };
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return in.PickValueInArray(specials);
    case 1:
        return in.ConsumeFloatingPointInRange<double>(-2.0 * static_cast<double>(width + height),
                                                      2.0 * static_cast<double>(width + height));
    case 2:
        return static_cast<double>(in.ConsumeIntegralInRange<int>(-3, 40));
    default:
        return in.ConsumeFloatingPoint<double>();
    }
}

std::shared_ptr<const Bitmap> makeImage(FuzzedDataProvider& in)
{
    const auto w = in.ConsumeIntegralInRange<std::size_t>(1, 9);
    const auto h = in.ConsumeIntegralInRange<std::size_t>(1, 9);
    std::vector<std::uint8_t> pixels(w * h * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const auto a = in.ConsumeIntegral<std::uint8_t>();
        // Premultiplied: no colour component above alpha.
        for (std::size_t c = 0; c < 3; ++c) {
            // The remainder keeps each colour at or below alpha. For example, a = 100 and a raw
            // byte of 250 give 250 % 101 = 48. When alpha is 0, every colour is 0 and no extra
            // bytes are consumed.
            pixels[i + c] = static_cast<std::uint8_t>(a == 0 ? 0 : in.ConsumeIntegral<std::uint8_t>() % (a + 1));
        }
        pixels[i + 3] = a;
    }
    auto bitmap = Bitmap::create(w, h, std::move(pixels));
    // The pixels built above are always well formed, so a null result is reported as a finding.
    if (!bitmap) {
        fail("Bitmap::create refused a well-formed image");
    }
    return bitmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const auto width = in.ConsumeIntegralInRange<std::int64_t>(1, 24);
    const auto height = in.ConsumeIntegralInRange<std::int64_t>(1, 24);
    const auto padWords = in.ConsumeIntegralInRange<std::size_t>(0, 3);
    // For example, width 5 with 2 pad words gives 20 pixel bytes plus 8 padding bytes, so 28 bytes
    // per row.
    const std::size_t bytesPerRow = static_cast<std::size_t>(width) * 4 + padWords * 4;

    std::vector<std::shared_ptr<const Bitmap>> images;
    // With zero images, no placement index can fall in range, so the whole frame must stay black.
    const auto imageCount = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < imageCount; ++i) {
        images.push_back(makeImage(in));
    }
    std::vector<double> numbers;
    const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 40);
    // The loop stops early once the input runs out, so numbers may be shorter than count.
    for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        numbers.push_back(pickNumber(in, width, height));
    }

    const std::size_t canvasBytes = bytesPerRow * static_cast<std::size_t>(height);
    // A uint32_t vector gives the canvas 4-byte alignment.
    std::vector<std::uint32_t> memory((canvasBytes + kGuardBytes) / 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(memory.data());
    std::fill(bytes, bytes + memory.size() * 4, kUntouched);

    std::unique_ptr<platform::graphics::BitmapContext> context;
    const bool drawn = plovex::composeFrame(memory.data(), bytesPerRow, width, height,
                                            platform::graphics::ColorSpace::createDeviceRGB(), images, numbers, context)
                           .drawn();
    // Every canvas here is small and valid, so both a drawn result and a context are required.
    if (!drawn || !context) {
        fail("a valid small canvas could not be drawn");
    }
    context.reset();

    const std::size_t pixelBytes = static_cast<std::size_t>(width) * 4;
    bool anyPlacement = false;
    // Numbers are read in groups of six, and an incomplete tail is ignored. The first number of a
    // group counts as a drawable index if its truncation lies in [0, images.size()). For example,
    // -0.5 truncates to -0.0, which passes >= 0 and counts as index 0.
    for (std::size_t off = 0; off + 6 <= numbers.size(); off += 6) {
        const double index = numbers[off];
        anyPlacement |=
            std::isfinite(index) && std::trunc(index) >= 0 && std::trunc(index) < static_cast<double>(images.size());
    }
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* line = bytes + static_cast<std::size_t>(row) * bytesPerRow;
        for (std::size_t x = 0; x < pixelBytes; x += 4) {
            // Black, opaque background under source-over drawing stays opaque.
            if (line[x + 3] != 255) {
                fail("a pixel is not opaque");
            }
            // Colour is checked only when no group names an image; with any placement the colour
            // values are left unchecked.
            if (!anyPlacement && (line[x] | line[x + 1] | line[x + 2]) != 0) {
                fail("a frame without drawable placements is not black");
            }
        }
        // Bytes from width * 4 up to bytesPerRow are row padding.
        for (std::size_t x = pixelBytes; x < bytesPerRow; ++x) {
            if (line[x] != kUntouched) {
                fail("a padding byte beyond the row's pixels was written");
            }
        }
    }
    // The guard area starts right after the last row.
    for (std::size_t i = canvasBytes; i < memory.size() * 4; ++i) {
        if (bytes[i] != kUntouched) {
            fail("a byte after the canvas was written");
        }
    }
    return 0;
}
