/*
 * Builds bitmaps and caller-owned canvas memory, as 4-byte BGRA pixels, for graphics tests. solid
 * and pattern fill a pixel vector and hand it to Bitmap::create, and randomPixels draws
 * premultiplied pixels from a Random sequence. Canvas holds padded rows filled with a sentinel,
 * and contextOver points a BitmapContext at them. A test can then read what was drawn with at() or
 * snapshot(), and use paddingUntouched() to check that nothing wrote past the end of a row.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/BitmapContext.h"
#include "graphics/ColorSpace.h"

// Bitmaps for tests; only for suites that link plovex_graphics.
namespace testpixels {

using Bgra = std::array<int, 4>;

inline std::shared_ptr<const platform::graphics::Bitmap> solid(std::size_t width, std::size_t height, Bgra colour)
{
    std::vector<std::uint8_t> pixels(width * height * 4);
    for (std::size_t i = 0; i < width * height; ++i) {
        for (int c = 0; c < 4; ++c) {
            // Component c goes to byte c, so the four values land in memory in the order given.
            pixels[i * 4 + c] = static_cast<std::uint8_t>(colour[c]);
        }
    }
    return platform::graphics::Bitmap::create(width, height, std::move(pixels));
}

// Opaque pixels from a function of (x, y) returning BGRA.
template <typename F>
std::shared_ptr<const platform::graphics::Bitmap> pattern(std::size_t width, std::size_t height, F colourAt)
{
    std::vector<std::uint8_t> pixels(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const Bgra c = colourAt(x, y);
            for (int k = 0; k < 4; ++k) {
                // All four values are written as colourAt gives them, the fourth included, at
                // offset (y * width + x) * 4.
                pixels[(y * width + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
            }
        }
    }
    return platform::graphics::Bitmap::create(width, height, std::move(pixels));
}

// A fixed sequence of numbers 0 to 255.
struct Random {
    std::uint32_t state;
    int next()
    {
        // The state advances by a fixed multiply-add modulo 2^32, and next() answers its top 8
        // bits. From state 0, the first value is 1013904223 >> 24 = 60.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24);
    }
};

// Premultiplied pixels; opaque or with random alpha.
inline std::vector<std::uint8_t> randomPixels(std::size_t count, bool opaque, Random& random)
{
    std::vector<std::uint8_t> pixels(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        // Alpha is drawn before the three colour values, so a translucent pixel uses four values
        // of the sequence and an opaque one uses three.
        const int a = opaque ? 255 : random.next();
        for (std::size_t c = 0; c < 3; ++c) {
            // Scaling by alpha keeps each colour at or below alpha, as premultiplied pixels
            // require. For example, 200 at alpha 128 gives 25600 / 255 = 100.
            pixels[i * 4 + c] = static_cast<std::uint8_t>(random.next() * a / 255);
        }
        pixels[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return pixels;
}

// Caller-owned canvas memory with padding at the end of every row, filled with a sentinel.
struct Canvas {
    static constexpr std::uint8_t kSentinel = 0xA5;

    // Storage is 32-bit words, so the pixels are 4-byte aligned, and the byte count is rounded up
    // to whole words. For example, w = 3, h = 1 and padding 1 make 13 bytes and so 4 words, and
    // memset fills all 16 bytes.
    Canvas(std::size_t w, std::size_t h, std::size_t padding = 16)
        : width(w), height(h), bytesPerRow(w * 4 + padding), words((bytesPerRow * h + 3) / 4)
    {
        std::memset(words.data(), kSentinel, words.size() * 4);
    }

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
    Bgra at(std::size_t x, std::size_t y) const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(words.data()) + y * bytesPerRow + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Rows of width * 4 bytes each, top first.
    void load(const std::vector<std::uint8_t>& pixels)
    {
        for (std::size_t y = 0; y < height; ++y) {
            std::memcpy(bytes() + y * bytesPerRow, pixels.data() + y * width * 4, width * 4);
        }
    }
    void fill(Bgra colour)
    {
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t* p = bytes() + y * bytesPerRow + x * 4;
                for (int c = 0; c < 4; ++c) {
                    p[c] = static_cast<std::uint8_t>(colour[c]);
                }
            }
        }
    }
    bool paddingUntouched() const
    {
        const auto* base = reinterpret_cast<const std::uint8_t*>(words.data());
        for (std::size_t y = 0; y < height; ++y) {
            // Only the bytes from width * 4 up to bytesPerRow in each row are checked. The
            // rounding tail after the last row is not.
            for (std::size_t i = width * 4; i < bytesPerRow; ++i) {
                if (base[y * bytesPerRow + i] != kSentinel) {
                    return false;
                }
            }
        }
        return true;
    }
    std::vector<std::uint8_t> snapshot() const
    {
        const auto* base = reinterpret_cast<const std::uint8_t*>(words.data());
        // The copy covers bytesPerRow * height bytes: padding is included, but the rounding tail
        // is not.
        return {base, base + bytesPerRow * height};
    }

    std::size_t width;
    std::size_t height;
    std::size_t bytesPerRow;
    std::vector<std::uint32_t> words;
};

// A premultiplied BGRA context that draws into `canvas`.
inline std::unique_ptr<platform::graphics::BitmapContext> contextOver(Canvas& canvas)
{
    using platform::graphics::BitmapContext;
    return BitmapContext::create(canvas.bytes(), canvas.width, canvas.height, 8, canvas.bytesPerRow,
                                 platform::graphics::ColorSpace::createDeviceRGB(),
                                 BitmapContext::kBitmapInfoPremultipliedFirst32Little);
}

} // namespace testpixels
