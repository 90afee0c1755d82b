/*
 * Parses a BMP file held in memory and returns its pixels as straight, top-row-first RGBA, or
 * nothing when any header field, mask or size fails its check. The fixed header fields are read
 * with the little-endian helpers, and the colour masks become Channel objects that scale each
 * field to 8 bits. The rows are then copied out, flipped when the file stores them bottom-up.
 * 24-bit pixels are reordered byte by byte, while 32-bit pixels go through the four channels.
 */
#include "imageio/BmpDecoder.h"

#include <bit>
#include <climits>
#include <cstring>

#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

// Assembles the four bytes at `at` least significant first, whatever the host byte order;
// decodeBmp checks the size before each read.
std::uint32_t readU32(ByteView d, std::size_t at)
{
    return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
           (std::uint32_t{d[at + 3]} << 24);
}
std::uint16_t readU16(ByteView d, std::size_t at) { return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)); }

// Extracts one channel from a pixel word by its mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t maximum = 0;

    // Example: mask 0x7c00 gives shift 10 and maximum 31, the largest value the field can hold. A
    // zero mask leaves shift and maximum at zero, which read treats as an absent channel.
    static Channel of(std::uint32_t mask)
    {
        Channel c;
        c.mask = mask;
        if (mask != 0) {
            c.shift = std::countr_zero(mask);
            c.maximum = (std::uint64_t{mask} >> c.shift);
        }
        return c;
    }
    // A mask is contiguous when its shifted value is all ones, so maximum + 1 is a power of two.
    // For example, 31 passes, while 5 (from a mask such as 0x0500) fails because 6 & 5 is nonzero.
    bool contiguous() const { return mask == 0 || ((maximum + 1) & maximum) == 0; }
    std::uint8_t read(std::uint32_t word, std::uint8_t absent) const
    {
        if (mask == 0) {
            return absent;
        }
        const std::uint64_t v = (word & mask) >> shift;
        // Rounds to the nearest 8-bit value: with maximum 31, a field of 16 gives (4080 + 15) / 31
        // = 132, and 31 gives 255. The 64-bit product keeps a full 32-bit field from overflowing.
        return static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
    }
};

// The 32-bit pixel loop copies each word with memcpy in host order, which matches the file's byte
// order only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

} // namespace

std::optional<DecodedImage> decodeBmp(ByteView data)
{
    // 54 bytes is the 14-byte file header plus the smallest info header accepted.
    if (data.size() < kFileHeaderSize + 40 || data[0] != 'B' || data[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t pixelOffset = readU32(data, 10);
    const std::uint32_t headerSize = readU32(data, 14);
    // The subtraction cannot wrap because the size is at least 54 here; the info header must fit
    // after the file header.
    if (headerSize < 40 || headerSize > data.size() - kFileHeaderSize) {
        return std::nullopt;
    }
    const auto rawWidth = static_cast<std::int32_t>(readU32(data, 18));
    const auto rawHeight = static_cast<std::int32_t>(readU32(data, 22));
    const std::uint16_t planes = readU16(data, 26);
    const std::uint16_t bits = readU16(data, 28);
    const std::uint32_t compression = readU32(data, 30);
    // A negative height marks top-down rows; the width must be positive.
    if (planes != 1 || rawWidth <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || (bits != 24 && bits != 32)) {
        return std::nullopt;
    }
    const bool topDown = rawHeight < 0;
    const std::uint64_t width = static_cast<std::uint64_t>(rawWidth);
    // The height is negated in 64 bits, so taking its magnitude needs no int32 arithmetic.
    const std::uint64_t height = static_cast<std::uint64_t>(topDown ? -std::int64_t{rawHeight} : rawHeight);
    if (!ImageLimits::accepts(width, height)) {
        return std::nullopt;
    }

    // These are the defaults for uncompressed data: 32-bit words are read as 0xAARRGGBB with the
    // top byte ignored, since alpha stays an empty channel and reads as 255.
    Channel red = Channel::of(0x00ff0000u);
    Channel green = Channel::of(0x0000ff00u);
    Channel blue = Channel::of(0x000000ffu);
    Channel alpha;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        // Masks follow the 40-byte header, inside it for the longer header versions.
        const std::size_t masksAt = kFileHeaderSize + 40;
        // Headers of 56 bytes or more carry an alpha mask after the three colour masks.
        const bool withAlpha = compression == kAlphaBitFields || headerSize >= 56;
        const std::size_t masksEnd = masksAt + (withAlpha ? 16 : 12);
        if (bits != 32 || masksEnd > data.size()) {
            return std::nullopt;
        }
        red = Channel::of(readU32(data, masksAt));
        green = Channel::of(readU32(data, masksAt + 4));
        blue = Channel::of(readU32(data, masksAt + 8));
        alpha = Channel::of(withAlpha ? readU32(data, masksAt + 12) : 0);
        if (red.mask == 0 || green.mask == 0 || blue.mask == 0 || !red.contiguous() || !green.contiguous() ||
            !blue.contiguous() || !alpha.contiguous()) {
            return std::nullopt;
        }
    } else if (compression != kUncompressed) {
        return std::nullopt;
    }

    // Rows are padded to a multiple of 4 bytes: a 3-pixel 24-bit row takes (72 + 31) / 32 * 4 = 12
    // bytes.
    const std::uint64_t rowBytes = (width * bits + 31) / 32 * 4;
    // The pixel data must start after both headers, and every row must fit in the bytes after that
    // offset.
    if (pixelOffset < kFileHeaderSize + headerSize || pixelOffset > data.size() ||
        rowBytes * height > data.size() - pixelOffset) {
        return std::nullopt;
    }
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.width * image.height * 4);
    for (std::size_t row = 0; row < height; ++row) {
        // Bottom-up files store the last image row first.
        const std::size_t fileRow = topDown ? row : height - 1 - row;
        const std::uint8_t* in = data.data() + pixelOffset + fileRow * rowBytes;
        std::uint8_t* out = image.rgba.data() + row * width * 4;
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            if (bits == 24) {
                out[0] = in[3 * x + 2];
                out[1] = in[3 * x + 1];
                out[2] = in[3 * x];
                out[3] = 255;
            } else {
                std::uint32_t word;
                std::memcpy(&word, in + 4 * x, 4);
                out[0] = red.read(word, 0);
                out[1] = green.read(word, 0);
                out[2] = blue.read(word, 0);
                out[3] = alpha.read(word, 255);
            }
        }
    }
    return image;
}

} // namespace platform::imageio
