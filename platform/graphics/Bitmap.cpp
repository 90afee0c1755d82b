/*
 * Keeps an image of 4-byte pixels as a chain of levels, each half the size of the one before, down
 * to 1x1. create() checks the sizes, fills sizes_ and builds every level from the previous one
 * with a rounded 2x2 average. levelIndexFor() then chooses the smallest level that still covers a
 * requested size.
 */
#include "graphics/Bitmap.h"

#include <cstring>
#include <limits>

namespace platform::graphics {
namespace {

// memcpy reads four bytes from any address, whatever the alignment of the pixel data.
inline std::uint32_t load(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Rounded per-byte average of four packed pixels.
inline std::uint32_t average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    constexpr std::uint32_t mask = 0x00ff00ffu;
    // The mask keeps bytes 0 and 2 in separate 16-bit lanes, so four bytes sum to at most 1020
    // with no carry into the next lane. Adding 2 before the shift rounds: the bytes 1, 2, 2, 2 sum
    // to 7, and (7 + 2) >> 2 gives 2.
    const std::uint32_t lo = (a & mask) + (b & mask) + (c & mask) + (d & mask) + 0x00020002u;
    const std::uint32_t hi =
        ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask) + 0x00020002u;
    return ((lo >> 2) & mask) | (((hi >> 2) & mask) << 8);
}

} // namespace

bool Bitmap::allOpaque(const PixelStorage& pixels)
{
    // Reads the fourth byte of each pixel as alpha. An empty buffer counts as opaque.
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 255) {
            return false;
        }
    }
    return true;
}

bool Bitmap::setSizes(std::size_t width, std::size_t height)
{
    // Rejects sizes whose byte count, width * height * 4, would overflow size_t.
    if (width == 0 || height == 0 || width > std::numeric_limits<std::size_t>::max() / 4 / height) {
        return false;
    }
    sizes_.emplace_back(width, height);
    // For example, 5x3 gives 3x2, then 2x1, then 1x1. Each side rounds up, so no level has a side
    // of 0.
    while (sizes_.back().first > 1 || sizes_.back().second > 1) {
        sizes_.emplace_back((sizes_.back().first + 1) / 2, (sizes_.back().second + 1) / 2);
    }
    return true;
}

std::size_t Bitmap::levelIndexFor(double width, double height) const
{
    std::size_t index = 0;
    while (index + 1 < sizes_.size()) {
        const auto& next = sizes_[index + 1];
        // Stops at the last level that is at least as large as the request on both sides. With
        // 5x3, 3x2, 2x1, 1x1 and a request of 2.5x1.5, the answer is index 1.
        if (static_cast<double>(next.first) < width || static_cast<double>(next.second) < height) {
            break;
        }
        ++index;
    }
    return index;
}

Bitmap::Level Bitmap::halve(const Level& src)
{
    Level dst;
    dst.width = (src.width + 1) / 2;
    dst.height = (src.height + 1) / 2;
    dst.pixels.resize(dst.width * dst.height * 4);
    const std::size_t srcStride = src.bytesPerRow();
    for (std::size_t y = 0; y < dst.height; ++y) {
        const std::uint8_t* row0 = src.pixels.data() + (2 * y) * srcStride;
        // On the last row of an odd-height source, the row is averaged with itself.
        const std::uint8_t* row1 = (2 * y + 1 < src.height) ? row0 + srcStride : row0;
        std::uint8_t* out = dst.pixels.data() + y * dst.bytesPerRow();
        const std::size_t pairs = src.width / 2;
        for (std::size_t x = 0; x < pairs; ++x) {
            const std::uint32_t v =
                average4(load(row0 + 8 * x), load(row0 + 8 * x + 4), load(row1 + 8 * x), load(row1 + 8 * x + 4));
            std::memcpy(out + 4 * x, &v, 4);
        }
        if (pairs < dst.width) { // odd width: the last column stands alone
            const std::size_t x = src.width - 1;
            const std::uint32_t a = load(row0 + 4 * x);
            const std::uint32_t b = load(row1 + 4 * x);
            // Passing each pixel twice gives the plain rounded average of the two pixels in the
            // lone column.
            const std::uint32_t v = average4(a, a, b, b);
            std::memcpy(out + 4 * pairs, &v, 4);
        }
    }
    return dst;
}

std::shared_ptr<const Bitmap> Bitmap::create(std::size_t width, std::size_t height,
                                             const std::vector<std::uint8_t>& pixels)
{
    return create(width, height, PixelStorage(pixels.begin(), pixels.end()));
}

std::shared_ptr<const Bitmap> Bitmap::create(std::size_t width, std::size_t height, PixelStorage pixels)
{
    if (width == 0 || height == 0 || width > std::numeric_limits<std::size_t>::max() / 4 / height ||
        pixels.size() != width * height * 4) {
        return nullptr;
    }
    std::shared_ptr<Bitmap> bitmap(new Bitmap());
    // Cannot fail here, because the same size checks were just passed.
    bitmap->setSizes(width, height);
    bitmap->opaque_ = allOpaque(pixels);
    bitmap->levels_.push_back(std::make_shared<const Level>(Level{width, height, std::move(pixels)}));
    // halve() rounds sizes the same way setSizes() does, so each built level matches its entry in
    // sizes_.
    while (bitmap->levels_.size() < bitmap->sizes_.size()) {
        bitmap->levels_.push_back(std::make_shared<const Level>(halve(*bitmap->levels_.back())));
    }
    return bitmap;
}

} // namespace platform::graphics
