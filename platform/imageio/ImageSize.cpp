/*
 * Finds an image's width and height from its headers without decoding any pixels. decodedSize
 * dispatches on the sniffed format to one reader per format. Each reader gives nothing on
 * malformed headers or a zero side. JPEG, GIF, TIFF and HEIF sizes come through their libraries'
 * header parsers, while PNG and BMP are read directly from fixed offsets.
 */
#include "imageio/ImageSize.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "imageio/GifMemoryReader.h"
#include "imageio/HeifMemoryReader.h"
#include "imageio/ImageFormat.h"
#include "imageio/JpegDecompressor.h"
#include "imageio/TiffMemoryReader.h"

namespace platform::imageio {
namespace {

using Size = std::optional<std::pair<std::size_t, std::size_t>>;

// A zero side yields nothing.
Size sizeOf(std::uint64_t width, std::uint64_t height)
{
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

// Callers must have already checked that four bytes exist at `at`. These helpers do no bounds
// check.
std::uint32_t readU32Be(ByteView d, std::size_t at)
{
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           std::uint32_t{d[at + 3]};
}
std::uint32_t readU32Le(ByteView d, std::size_t at)
{
    return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
           (std::uint32_t{d[at + 3]} << 24);
}

// The IHDR chunk, which must come first, right after the signature.
Size pngSize(ByteView data)
{
    // The 29 bytes are the 8-byte signature, the chunk's length and type, and 13 bytes of IHDR
    // data. A length other than 13 is rejected.
    if (data.size() < 8 + 8 + 13 || readU32Be(data, 8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t width = readU32Be(data, 16);
    const std::uint32_t height = readU32Be(data, 20);
    // Sides must fit in 31 bits.
    if (width > 0x7fffffffu || height > 0x7fffffffu) {
        return std::nullopt;
    }
    return sizeOf(width, height);
}

// The markers up to the start of the scan; no coefficient is read.
bool readJpegHeader(JpegDecompressor& s, ByteView data)
{
    // libjpeg errors jump back here and return false. The setjmp must run before create() and
    // before any other libjpeg call.
    if (setjmp(s.error.jump) != 0) {
        return false;
    }
    s.create();
    jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
    return jpeg_read_header(&s.info, TRUE) == JPEG_HEADER_OK;
}

Size jpegSize(ByteView data)
{
    auto state = std::make_unique<JpegDecompressor>();
    if (!readJpegHeader(*state, data)) {
        return std::nullopt;
    }
    // The sides come from the header, with no scaling applied.
    return sizeOf(state->info.image_width, state->info.image_height);
}

// The logical screen; a side it leaves at zero comes from the first frame's extent.
Size gifSize(ByteView data)
{
    const GifMemoryReader reader(data);
    GifFileType* const gif = reader.get();
    if (!gif) {
        return std::nullopt;
    }
    // When both screen sides are set, no frame needs to be read.
    if (gif->SWidth > 0 && gif->SHeight > 0) {
        return sizeOf(static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight));
    }
    int transparent = -1;
    if (!readToFirstGifFrame(gif, transparent)) {
        return std::nullopt;
    }
    const GifImageDesc& desc = gif->Image;
    // Negative offsets or an empty frame are rejected.
    if (desc.Left < 0 || desc.Top < 0 || desc.Width < 1 || desc.Height < 1) {
        return std::nullopt;
    }
    // When a screen side is zero, that side is the frame's far edge. For example, SWidth 0,
    // SHeight 50, Left 10 and Width 30 give 40 by 50.
    const auto canvas = gifCanvas(*gif);
    return sizeOf(canvas.first, canvas.second);
}

// The canvas: the frame's size for a simple file, the extended header's for the others.
Size webpSize(ByteView data)
{
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK || features.width < 1 ||
        features.height < 1) {
        return std::nullopt;
    }
    return sizeOf(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
}

// The first directory only; strip and tile offsets are left unread ("O"), strips unchopped ("c").
Size tiffSize(ByteView data)
{
    const auto size = TiffMemoryReader(data, "rmcO").size();
    return size ? sizeOf(size->first, size->second) : std::nullopt;
}

// The info header's fields; a negative height marks rows stored top-down.
Size bmpSize(ByteView data)
{
    constexpr std::size_t kFileHeaderSize = 14;
    // Requires the 14-byte file header plus an info header whose size field, at byte 14, is at
    // least 40.
    if (data.size() < kFileHeaderSize + 40 || readU32Le(data, 14) < 40) {
        return std::nullopt;
    }
    // Width and height are signed 32-bit values at bytes 18 and 22.
    const auto width = static_cast<std::int32_t>(readU32Le(data, 18));
    const auto height = static_cast<std::int32_t>(readU32Le(data, 22));
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    // A negative height is made positive in 64 bits. For example, -300 gives 300.
    return sizeOf(static_cast<std::uint64_t>(width),
                  static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : std::int64_t{height}));
}

// The primary image as coded ('ispe'): decoding ignores rotation, mirroring and cropping.
Size heifSize(ByteView data)
{
    const HeifMemoryReader reader(data);
    heif_image_handle* const handle = reader.primary();
    if (!handle) {
        return std::nullopt;
    }
    // These are the coded sizes, before any transformation, matching what decodeHeif produces with
    // transformations ignored.
    const int width = heif_image_handle_get_ispe_width(handle);
    const int height = heif_image_handle_get_ispe_height(handle);
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    return sizeOf(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

} // namespace

// Unknown formats and headers that cannot be read both give nullopt.
std::optional<std::pair<std::size_t, std::size_t>> decodedSize(ByteView data)
{
    switch (sniffImageFormat(data)) {
    case ImageFormat::jpeg:
        return jpegSize(data);
    case ImageFormat::png:
        return pngSize(data);
    case ImageFormat::gif:
        return gifSize(data);
    case ImageFormat::webp:
        return webpSize(data);
    case ImageFormat::tiff:
        return tiffSize(data);
    case ImageFormat::bmp:
        return bmpSize(data);
    case ImageFormat::heif:
        return heifSize(data);
    case ImageFormat::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace platform::imageio
