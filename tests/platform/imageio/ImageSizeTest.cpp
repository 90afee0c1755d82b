/*
 * Checks decodedSize, which reads an image's width and height from its headers, against
 * decodeAnyFormat, the full decoder, across many formats. Helpers build samples in memory: JPEG
 * and PNG through the test support drawers, GIF, WebP and HEIF through their libraries, and TIFF,
 * BMP and an animated WebP byte by byte, all coloured by colourAt. kFormats pairs each test name
 * with its builder and feeds the parameterised EachFormat suite, which compares sizes at several
 * dimensions, on every prefix of a file, and on large files cut short or with their coded data
 * zeroed. Standalone tests cover committed fixtures, a size beyond the platform limits, rotated
 * HEIF, inputs without a size and random corruption.
 */
#include "imageio/ImageSize.h"
#include "imageio/DecodeAnyFormat.h"
#include "support/ImageFiles.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The HEVC encoder that makes the HEIC samples keeps a little memory for good with each
// encoder it opens; the leak checker of the sanitizer build is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace {

using platform::imageio::ByteView;
using platform::imageio::decodeAnyFormat; // the decoder that loading picks
using platform::imageio::DecodedImage;
using platform::imageio::decodedSize;
using Bytes = std::vector<std::uint8_t>;
using Size = std::pair<std::size_t, std::size_t>;

// A colour that changes with every pixel, so that no encoder can shrink the image to nothing.
std::array<std::uint8_t, 3> colourAt(int x, int y)
{
    // Each channel is a different mix of x and y truncated to 8 bits, so neighbouring pixels
    // differ; for example (1, 2) gives 13, 42 and 272, which truncates to 16.
    return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x * y + 40),
            static_cast<std::uint8_t>(255 - x * 5 + y * 11)};
}

// Builds row-major interleaved pixels from colourAt, adding an alpha byte when channels is 4: 128
// where x + y is a multiple of 3, 255 elsewhere. Any other channels value still gives three bytes
// per pixel.
Bytes rgbPixels(int width, int height, int channels)
{
    Bytes pixels;
    // The product is taken in size_t so that large sides cannot overflow int.
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = colourAt(x, y);
            pixels.insert(pixels.end(), c.begin(), c.end());
            if (channels == 4) {
                pixels.push_back(static_cast<std::uint8_t>((x + y) % 3 == 0 ? 128 : 255));
            }
        }
    }
    return pixels;
}

// Appends the low `bytes` bytes of value, least significant first; 0x00012345 with 3 gives 45 23
// 01.
void putLe(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Quality 90 and the shared colourAt pattern; progressive chooses a progressive JPEG of the same
// picture.
Bytes jpegOf(int width, int height, bool progressive)
{
    return plovex::testing::drawJpeg(
        width, height, 90,
        [](int x, int y) {
            const auto c = colourAt(x, y);
            return plovex::testing::Rgb{c[0], c[1], c[2]};
        },
        progressive);
}

// Alpha is fixed at 255, so the PNG is opaque.
Bytes pngOf(int width, int height)
{
    return plovex::testing::drawPng(width, height, [](int x, int y) {
        const auto c = colourAt(x, y);
        return plovex::testing::Rgba{c[0], c[1], c[2], 255};
    });
}

// Output callback for EGifOpen: giflib hands each encoded block here, and the Bytes set as user
// data collects it; returning count reports every byte as taken.
int appendGifBytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// One frame of `width` x `height` at (left, top) on a screen of `screen` (zero sides allowed).
Bytes gifOf(int width, int height, int left, int top, std::pair<int, int> screen)
{
    Bytes out;
    int error = 0;
    // EGifOpen stores &out as UserData, which appendGifBytes reads back.
    GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
    if (gif == nullptr) {
        return {};
    }
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // The screen is first sized to hold the frame where it sits, so the encoder accepts the frame;
    // the requested screen is patched in after encoding. Colour resolution 2, background index 0.
    bool ok = EGifPutScreenDesc(gif, left + width, top + height, 2, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, left, top, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    for (int y = 0; ok && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Indices cycle through the four map colours along diagonals.
            line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x + y) % 4);
        }
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    // The close is evaluated first, so it runs and frees the encoder even after an earlier
    // failure, while ok keeps that failure.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) {
        return {};
    }
    // The logical screen, as asked, in place of the frame's extent written above.
    out[6] = static_cast<std::uint8_t>(screen.first);
    out[7] = static_cast<std::uint8_t>(screen.first >> 8);
    out[8] = static_cast<std::uint8_t>(screen.second);
    out[9] = static_cast<std::uint8_t>(screen.second >> 8);
    return out;
}

// Lossless always encodes a fresh RGBA buffer; lossy uses RGBA or RGB according to alpha, at
// quality 80.
Bytes webpOf(int width, int height, bool lossless, bool alpha)
{
    const int channels = alpha ? 4 : 3;
    const Bytes pixels = rgbPixels(width, height, channels);
    std::uint8_t* encoded = nullptr;
    std::size_t size = 0;
    if (lossless) {
        size = WebPEncodeLosslessRGBA(rgbPixels(width, height, 4).data(), width, height, width * 4, &encoded);
    } else if (alpha) {
        size = WebPEncodeRGBA(pixels.data(), width, height, width * channels, 80, &encoded);
    } else {
        size = WebPEncodeRGB(pixels.data(), width, height, width * channels, 80, &encoded);
    }
    // The encoder's buffer is copied out, then released with WebPFree; when encoding fails, size
    // is 0 and the result is empty.
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

// Writes a RIFF chunk: four-character code, little-endian payload length, payload, then a zero pad
// byte when the length is odd, because chunks start at even offsets. The length field does not
// count the pad.
void putChunk(Bytes& out, const char* fourcc, const Bytes& payload)
{
    out.insert(out.end(), fourcc, fourcc + 4);
    putLe(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) {
        out.push_back(0);
    }
}

// An animation of one lossless frame at (2, 4) on a canvas 3 wider and 5 taller than the frame.
Bytes animatedWebpOf(int width, int height)
{
    const Bytes still = webpOf(width, height, true, true);
    // The first 12 bytes of the still image are its RIFF header (RIFF, size, WEBP); only the
    // bitstream chunk after them is reused.
    const Bytes frameChunk(still.begin() + 12, still.end()); // the "VP8L" chunk
    Bytes vp8x = {0x12, 0, 0, 0};                            // animation and alpha
    // VP8X stores the canvas sides minus one in 24 bits each; with the 4 bytes of flags this makes
    // the 10-byte payload.
    putLe(vp8x, static_cast<std::uint32_t>(width + 3 - 1), 3);
    putLe(vp8x, static_cast<std::uint32_t>(height + 5 - 1), 3);
    Bytes anim;
    // ANIM payload: background colour 0 and loop count 0.
    putLe(anim, 0, 4);
    putLe(anim, 0, 2);
    Bytes anmf;
    // ANMF stores frame offsets halved, so (2, 4) becomes 1 and 2; then come the frame sides minus
    // one, a duration of 100 and a zero flags byte, followed by the frame's own chunk.
    putLe(anmf, 2 / 2, 3);
    putLe(anmf, 4 / 2, 3);
    putLe(anmf, static_cast<std::uint32_t>(width - 1), 3);
    putLe(anmf, static_cast<std::uint32_t>(height - 1), 3);
    putLe(anmf, 100, 3);
    anmf.push_back(0);
    anmf.insert(anmf.end(), frameChunk.begin(), frameChunk.end());
    Bytes body = {'W', 'E', 'B', 'P'};
    putChunk(body, "VP8X", vp8x);
    putChunk(body, "ANIM", anim);
    putChunk(body, "ANMF", anmf);
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after the size field, "WEBP" included.
    putLe(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Uncompressed 8-bit RGB in one strip, the directory first and the pixels after it.
Bytes tiffOf(int width, int height, bool bigEndian)
{
    Bytes out;
    // Writes value in the file's byte order: most significant byte first for "MM", least
    // significant first for "II".
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    const Bytes pixels = rgbPixels(width, height, 3);
    constexpr std::uint16_t kShort = 3;
    constexpr std::uint16_t kLong = 4;
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t value;
    };
    // The layout is fixed: an 8-byte header, a 2-byte entry count, 12 bytes per entry and a 4-byte
    // next-directory offset. With 10 entries the three bits-per-sample values start at 134 and the
    // pixels at 140.
    const std::uint32_t entries = 10;
    const std::uint32_t bitsAt = 8 + 2 + entries * 12 + 4;
    const std::uint32_t pixelsAt = bitsAt + 6;
    // Tags are in ascending order, as TIFF requires: width, height, bits per sample (three values,
    // hence an offset), compression, photometric interpretation, strip offset, samples per pixel,
    // rows per strip (the full height, so one strip) and strip byte count.
    const Entry directory[entries] = {
        {256, kLong, 1, static_cast<std::uint32_t>(width)},
        {257, kLong, 1, static_cast<std::uint32_t>(height)},
        {258, kShort, 3, bitsAt},
        {259, kShort, 1, 1}, // no compression
        {262, kShort, 1, 2}, // RGB
        {273, kLong, 1, pixelsAt},
        {277, kShort, 1, 3},
        {278, kLong, 1, static_cast<std::uint32_t>(height)},
        {279, kLong, 1, static_cast<std::uint32_t>(pixels.size())},
        {284, kShort, 1, 1}, // interleaved
    };
    out.insert(out.end(), bigEndian ? "MM" : "II", (bigEndian ? "MM" : "II") + 2);
    put(42, 2);
    put(8, 4);
    put(entries, 2);
    for (const Entry& e : directory) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        // A single SHORT fits left-justified in the 4-byte value field, so it is written as 2
        // bytes plus 2 of padding; every other entry here holds a LONG or an offset.
        if (e.type == kShort && e.count == 1) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    // A zero next-directory offset ends the chain; the three 8s that follow sit at bitsAt.
    put(0, 4);
    put(8, 2);
    put(8, 2);
    put(8, 2);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Uncompressed 24- or 32-bit rows; a negative height in the header when stored top-down.
Bytes bmpOf(int width, int height, int bits, bool topDown)
{
    // Rows are padded to a multiple of 4 bytes: 37 pixels at 24 bits give (888 + 31) / 32 * 4 =
    // 112 bytes, one more than the 111 in use.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
    Bytes out = {'B', 'M'};
    // The file size is the 14-byte file header and the 40-byte info header (54 bytes) plus the
    // pixels, which start at offset 54.
    putLe(out, 54 + pixelBytes, 4);
    putLe(out, 0, 4);
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, static_cast<std::uint32_t>(width), 4);
    // A negative height marks top-down rows; the cast keeps its two's-complement bits.
    putLe(out, static_cast<std::uint32_t>(topDown ? -height : height), 4);
    putLe(out, 1, 2);
    putLe(out, static_cast<std::uint32_t>(bits), 2);
    putLe(out, 0, 4); // no compression
    putLe(out, pixelBytes, 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    // Each pixel is stored blue, green, red, with 255 as a fourth byte at 32 bits; the order of
    // the rows does not affect the size read.
    for (int row = 0; row < height; ++row) {
        const std::size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const auto c = colourAt(x, row);
            out.insert(out.end(), {c[2], c[1], c[0]});
            if (bits == 32) {
                out.push_back(255);
            }
        }
        // Zero-fills the row up to rowBytes, which writes the padding.
        out.resize(start + rowBytes, 0);
    }
    return out;
}

// heif_writer callback: appends each block that libheif writes to the Bytes passed as user data,
// then reports success.
heif_error appendHeifBytes(heif_context*, const void* data, std::size_t size, void* userData)
{
    auto* out = static_cast<Bytes*>(userData);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The defaults give an unrotated HEVC image, the HEIC case; designated initialisers select AV1 or
// a rotation.
struct HeifOptions {
    heif_compression_format compression = heif_compression_HEVC;
    heif_orientation orientation = heif_orientation_normal;
};

Bytes heifOf(int width, int height, HeifOptions options)
{
    heif_init(nullptr);
    Bytes out;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    // Each step runs only if the one before it succeeded; any failure leaves out empty, and the
    // cleanup below runs either way.
    if (heif_context_get_encoder_for_format(context, options.compression, &encoder).code == heif_error_Ok &&
        heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
            heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok) {
        int stride = 0;
        // The plane's stride can exceed width * 3, so rows are copied one at a time.
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const Bytes pixels = rgbPixels(width, height, 3);
        for (int y = 0; y < height; ++y) {
            std::memcpy(plane + static_cast<std::size_t>(y) * stride, pixels.data() + y * width * 3,
                        static_cast<std::size_t>(width) * 3);
        }
        heif_encoder_set_lossy_quality(encoder, 50);
        encoding->image_orientation = options.orientation;
        // Writer API version 1, with appendHeifBytes receiving &out as its user data.
        heif_writer writer{1, appendHeifBytes};
        if (heif_context_encode_image(context, image, encoder, encoding, nullptr).code != heif_error_Ok ||
            heif_context_write(context, &writer, &out).code != heif_error_Ok) {
            // A failed write may already have appended bytes; clearing makes every failure give an
            // empty result.
            out.clear();
        }
    }
    heif_encoding_options_free(encoding);
    heif_image_release(image);
    if (encoder) {
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
}

// One entry of kFormats: a test name, a builder that takes width and height, and whether the size
// is read from a box structure.
struct Format {
    const char* name;
    std::function<Bytes(int width, int height)> make;
    // The box structure must be whole: spoil the coded data, not the end of the file.
    bool boxes = false;
};

// The GIF entries place the frame at different offsets on screens of different sizes, some with
// zero sides, and in every case the size read must match what the decoder gives. boxes is set only
// for HEIC and AVIF.
const Format kFormats[] = {
    {"jpeg", [](int w, int h) { return jpegOf(w, h, false); }},
    {"jpeg_progressive", [](int w, int h) { return jpegOf(w, h, true); }},
    {"png", pngOf},
    {"gif",
     [](int w, int h) {
         return gifOf(w, h, 0, 0, {w, h});
     }},
    {"gif_frame_inside_a_larger_screen",
     [](int w, int h) {
         return gifOf(w, h, 3, 2, {w + 9, h + 4});
     }},
    {"gif_frame_beyond_the_screen",
     [](int w, int h) {
         return gifOf(w, h, 2, 1, {w, h});
     }},
    {"gif_screen_without_width",
     [](int w, int h) {
         return gifOf(w, h, 5, 3, {0, h + 3});
     }},
    {"gif_screen_without_size",
     [](int w, int h) {
         return gifOf(w, h, 5, 3, {0, 0});
     }},
    {"webp_lossy", [](int w, int h) { return webpOf(w, h, false, false); }},
    {"webp_lossy_with_alpha", [](int w, int h) { return webpOf(w, h, false, true); }},
    {"webp_lossless", [](int w, int h) { return webpOf(w, h, true, true); }},
    {"webp_animated_on_a_larger_canvas", animatedWebpOf},
    {"tiff_little_endian", [](int w, int h) { return tiffOf(w, h, false); }},
    {"tiff_big_endian", [](int w, int h) { return tiffOf(w, h, true); }},
    {"bmp24", [](int w, int h) { return bmpOf(w, h, 24, false); }},
    {"bmp24_top_down", [](int w, int h) { return bmpOf(w, h, 24, true); }},
    {"bmp32", [](int w, int h) { return bmpOf(w, h, 32, false); }},
    {"heic", [](int w, int h) { return heifOf(w, h, {}); }, true},
    {"avif", [](int w, int h) { return heifOf(w, h, {.compression = heif_compression_AV1}); }, true},
};

// The sizes include a single pixel and long, thin shapes in both orientations.
const Size kSizes[] = {{37, 23}, {1, 1}, {300, 7}, {7, 300}, {2, 3}};

class EachFormat : public ::testing::TestWithParam<Format> {};

// For each size the full decode is the reference, and decodedSize must match it exactly.
TEST_P(EachFormat, GivesTheSizeTheDecoderGives)
{
    for (const auto& [width, height] : kSizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Bytes data = GetParam().make(static_cast<int>(width), static_cast<int>(height));
        ASSERT_FALSE(data.empty());
        const std::optional<DecodedImage> decoded = decodeAnyFormat(data);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decodedSize(data), (Size{decoded->width, decoded->height}));
    }
}

// Any prefix of a 37 x 23 sample may give no size, but whatever size it gives must be the whole
// file's.
TEST_P(EachFormat, CutAnywhereGivesNothingOrTheWholeImagesSize)
{
    const Bytes data = GetParam().make(37, 23);
    const auto whole = decodedSize(data);
    ASSERT_TRUE(whole.has_value());
    for (std::size_t size = 0; size < data.size(); ++size) {
        const auto cut = decodedSize(ByteView(data).first(size));
        if (cut) {
            EXPECT_EQ(cut, whole) << "cut to " << size << " bytes";
        }
    }
}

// The top-level 'mdat' boxes with their content replaced by zeros.
Bytes withoutCodedData(Bytes data)
{
    std::size_t at = 0;
    // Walks the top-level boxes, each a big-endian 32-bit size (covering its 8-byte header)
    // followed by a type. A size under 8 (0 means "to the end", 1 means a 64-bit size) or one that
    // runs past the data stops the walk.
    while (data.size() - at >= 8) {
        const std::size_t size = std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
                                 std::size_t{data[at + 2]} << 8 | std::size_t{data[at + 3]};
        if (size < 8 || size > data.size() - at) {
            break;
        }
        if (std::memcmp(data.data() + at + 4, "mdat", 4) == 0) {
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      data.begin() + static_cast<std::ptrdiff_t>(at + size), 0);
        }
        at += size;
    }
    return data;
}

// Reading the headers only: the size comes from the first bytes of a large image (from its
// boxes, for HEIF), while its pixels would need the rest.
TEST_P(EachFormat, ALargeImageWithoutItsPixelDataStillGivesItsSize)
{
    const Bytes data = GetParam().make(1200, 800);
    const std::optional<DecodedImage> decoded = decodeAnyFormat(data);
    ASSERT_TRUE(decoded.has_value());
    const Size expected{decoded->width, decoded->height};
    // HEIF keeps its coded data in mdat boxes, so the coded data is zeroed instead of cut: the
    // full decode must then fail while the size still comes from the boxes.
    if (GetParam().boxes) {
        const Bytes spoiled = withoutCodedData(data);
        // Fails if the file has no mdat, where zeroing would have spoiled nothing.
        ASSERT_NE(spoiled, data);
        EXPECT_FALSE(decodeAnyFormat(spoiled).has_value());
        EXPECT_EQ(decodedSize(spoiled), expected);
        return;
    }
    std::size_t shortest = 0;
    // The prefix grows by about 1/64 per step (1 byte at first, 2 past 64, 17 past 1024), which
    // finds a short prefix giving the size without trying every length.
    while (shortest < data.size() && decodedSize(ByteView(data).first(shortest)) != expected) {
        shortest += 1 + shortest / 64;
    }
    // The size must come from less than half the file, and from a prefix too short for a full
    // decode, so it cannot have been obtained by decoding.
    ASSERT_LT(shortest, data.size() / 2) << "of " << data.size() << " bytes";
    EXPECT_FALSE(decodeAnyFormat(ByteView(data).first(shortest)).has_value());
}

// Each instance is named after Format::name, so names must be valid gtest names, hence the
// underscores.
INSTANTIATE_TEST_SUITE_P(ImageSizeTest, EachFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

// PLOVEX_SOURCE_DIR is defined by the build; the empty name gives the fixture directory itself.
std::string fixture(const std::string& name)
{
    return std::string(PLOVEX_SOURCE_DIR) + "/tests/fixtures/images/" + name;
}

// Reads the whole file as bytes; a path that cannot be opened gives an empty vector.
Bytes readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageSizeTest, EveryCommittedImageGivesTheSizeTheDecoderGives)
{
    int images = 0;
    // Files the decoder rejects are skipped, and at least 20 must decode, so the test cannot pass
    // over an empty or unreadable directory.
    for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) {
        const Bytes data = readAll(entry.path());
        const std::optional<DecodedImage> decoded = decodeAnyFormat(data);
        if (!decoded) {
            continue;
        }
        ++images;
        EXPECT_EQ(decodedSize(data), (Size{decoded->width, decoded->height})) << entry.path().filename();
    }
    EXPECT_GE(images, 20);
}

TEST(ImageSizeTest, AHeaderBeyondThePlatformLimitsStillGivesItsSize)
{
    // The fixture declares 100000 x 100000, beyond the decoding limits, yet decodedSize must still
    // report that size.
    const Bytes data = readAll(fixture("huge-header.png"));
    EXPECT_FALSE(decodeAnyFormat(data).has_value());
    EXPECT_EQ(decodedSize(data), (Size{100000, 100000}));
}

// The encoder of the installed library records the rotated size where the size before the
// rotation belongs, and the decoder gives the image unrotated: the sides may come out swapped,
// but the number of pixels, which is what a budget needs, is the decoder's.
TEST(ImageSizeTest, ARotatedHeifGivesTheDecodersNumberOfPixels)
{
    // The same check runs for HEVC and for AV1, each rotated 90 degrees clockwise.
    for (const auto compression : {heif_compression_HEVC, heif_compression_AV1}) {
        const Bytes data = heifOf(37, 23, {.compression = compression, .orientation = heif_orientation_rotate_90_cw});
        const std::optional<DecodedImage> decoded = decodeAnyFormat(data);
        ASSERT_TRUE(decoded.has_value());
        const auto size = decodedSize(data);
        ASSERT_TRUE(size.has_value());
        // Only the product is compared because the sides may be swapped: 37 x 23 and 23 x 37 both
        // give 851.
        EXPECT_EQ(size->first * size->second, decoded->width * decoded->height);
    }
}

TEST(ImageSizeTest, EmptyTextAndUnknownBytesGiveNothing)
{
    // An empty view, a text file and 4096 zero bytes carry no known signature.
    EXPECT_EQ(decodedSize({}), std::nullopt);
    EXPECT_EQ(decodedSize(readAll(fixture("text.txt"))), std::nullopt);
    const Bytes zeros(4096, 0);
    EXPECT_EQ(decodedSize(zeros), std::nullopt);
}

TEST(ImageSizeTest, HeadersWithoutASizeGiveNothing)
{
    Bytes bmp = bmpOf(4, 3, 24, false);
    // Offset 18 is the BMP width field, after the 14-byte file header and the 4-byte info header
    // size.
    std::fill(bmp.begin() + 18, bmp.begin() + 22, 0); // width 0
    EXPECT_EQ(decodedSize(bmp), std::nullopt);

    Bytes png = pngOf(4, 3);
    // Offset 20 is the IHDR height: 8-byte signature, 4-byte length, 4-byte type, 4-byte width.
    std::fill(png.begin() + 20, png.begin() + 24, 0); // height 0
    EXPECT_EQ(decodedSize(png), std::nullopt);

    Bytes tiff = tiffOf(4, 3, false);
    // The first entry (width) starts at offset 10, and its value field is 8 bytes into it; in a
    // little-endian file that byte holds the low byte, so 4 becomes 0.
    tiff[8 + 2 + 8] = 0; // width 0
    EXPECT_EQ(decodedSize(tiff), std::nullopt);
}

// Random bytes behind each format's signature, and each sample with random bytes changed:
// never a crash (the sanitizer build checks the reads).
TEST(ImageSizeTest, GarbageAfterEachSignatureAndCorruptedSamplesNeverCrash)
{
    // A fixed seed feeds the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    std::vector<Bytes> samples;
    for (const Format& format : kFormats) {
        samples.push_back(format.make(37, 23));
    }
    for (const Bytes& sample : samples) {
        // Keeps at most 16 leading bytes of the sample, then appends 0 to 599 random bytes.
        const std::size_t signature = std::min<std::size_t>(sample.size(), 16);
        for (int round = 0; round < 200; ++round) {
            Bytes garbage(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(signature));
            garbage.resize(signature + random() % 600);
            std::generate(garbage.begin() + static_cast<std::ptrdiff_t>(signature), garbage.end(),
                          [&] { return static_cast<std::uint8_t>(random()); });
            (void)decodedSize(garbage);

            Bytes corrupted = sample;
            // Overwrites 1 to 8 randomly chosen bytes anywhere in the sample.
            for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips) {
                corrupted[random() % corrupted.size()] = static_cast<std::uint8_t>(random());
            }
            (void)decodedSize(corrupted);
        }
    }
}

} // namespace
