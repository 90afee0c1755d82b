#include "imageio/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "imageio/ImageLimits.h"
#include "imageio/JpegDecompressor.h"

namespace platform::imageio {
namespace {

// What decoding makes lives beside the decompressor, behind the same pointer.
struct JpegState : JpegDecompressor {
    DecodedImage image;
    std::vector<JSAMPLE> row; // here, not on the stack: a longjmp skips destructors
};

struct FreeDeleter {
    void operator()(JOCTET* p) const { std::free(p); }
};

// Four-channel ink values in place to RGBA; Adobe files store the inks inverted.
void cmykToRgba(DecodedImage& image, bool inverted)
{
    auto* p = image.rgba.data();
    for (std::size_t i = 0; i < image.width * image.height; ++i, p += 4) {
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        p[3] = 255;
    }
}

bool start(JpegState& s, ByteView data)
{
    s.create();
    // Progressive files keep every coefficient in memory; past this the decoder fails instead.
    s.info.mem->max_memory_to_use = 1024L * 1024 * 1024;
    jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&s.info, JPEG_APP0 + 2, 0xFFFF);
    return jpeg_read_header(&s.info, TRUE) == JPEG_HEADER_OK &&
           ImageLimits::accepts(s.info.image_width, s.info.image_height);
}

bool isCmyk(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// Sets the scale 1 / 2^shift; true when the output then has the size ceil(side / 2^shift).
bool scaleDown(jpeg_decompress_struct& info, unsigned shift)
{
    info.scale_num = 1;
    info.scale_denom = 1u << shift;
    jpeg_calc_output_dimensions(&info);
    const auto scaled = [shift](JDIMENSION side) { return (side + (JDIMENSION{1} << shift) - 1) >> shift; };
    return info.output_width == scaled(info.image_width) && info.output_height == scaled(info.image_height);
}

// Reads the header and sets the decompressor up as decodeInto decodes at 1 / 2^shift. May jump
// to the caller's error point.
bool prepareColour(JpegState& s, ByteView data, unsigned shift)
{
    if (!start(s, data)) {
        return false;
    }
    const bool cmyk = isCmyk(s.info);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    if (!cmyk && jpeg_read_icc_profile(&s.info, &icc, &iccSize)) {
        std::unique_ptr<JOCTET, FreeDeleter> owned(icc);
        s.image.iccProfile.assign(icc, icc + iccSize);
    }
    // Without a profile the pixels are final as decoded, so they come out in the bitmap's order.
    s.image.opaqueBgra = !cmyk && s.image.iccProfile.empty();
    s.info.out_color_space = cmyk ? JCS_CMYK : (s.image.opaqueBgra ? JCS_EXT_BGRA : JCS_EXT_RGBA);
    return scaleDown(s.info, shift);
}

bool decodeInto(JpegState& s, ByteView data, unsigned shift)
{
    if (setjmp(s.error.jump) != 0) {
        return false;
    }
    if (!prepareColour(s, data, shift)) {
        return false;
    }
    const bool cmyk = isCmyk(s.info);
    jpeg_start_decompress(&s.info);
    if (s.info.output_components != 4) {
        return false;
    }
    s.image.width = s.info.output_width;
    s.image.height = s.info.output_height;
    s.image.rgba.resize(s.image.width * s.image.height * 4);
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW row = s.image.rgba.data() + std::size_t{s.info.output_scanline} * s.image.width * 4;
        if (jpeg_read_scanlines(&s.info, &row, 1) != 1) {
            return false;
        }
    }
    jpeg_finish_decompress(&s.info);
    if (s.error.truncated) {
        return false;
    }
    if (cmyk) {
        cmykToRgba(s.image, s.info.saw_Adobe_marker);
    }
    return true;
}

// Whether decodeInto can set up its colour output at 1 / 2^shift (sampling factors it cannot
// upsample, colour spaces it cannot convert fail here), without reading the image data.
bool colourStarts(ByteView data, unsigned shift)
{
    auto s = std::make_unique<JpegState>();
    if (setjmp(s->error.jump) != 0) {
        return false;
    }
    if (!prepareColour(*s, data, shift)) {
        return false;
    }
    s->info.buffered_image = TRUE; // starts without taking in the scans
    jpeg_start_decompress(&s->info);
    return s->info.output_components == 4;
}

// Reads the whole stream as decodeInto does, at an eighth of the size and, where the file
// allows it, only the brightness: the coefficients are all decoded, few pixels are made.
bool checkInto(JpegState& s, ByteView data)
{
    if (setjmp(s.error.jump) != 0) {
        return false;
    }
    if (!start(s, data)) {
        return false;
    }
    s.info.out_color_space = isCmyk(s.info) ? JCS_CMYK : JCS_GRAYSCALE;
    s.info.dct_method = JDCT_IFAST;
    s.info.do_fancy_upsampling = FALSE;
    if (!scaleDown(s.info, kMaxScaleShift)) {
        return false;
    }
    jpeg_start_decompress(&s.info);
    s.row.resize(std::size_t{s.info.output_width} * static_cast<std::size_t>(s.info.output_components));
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW rows[] = {s.row.data()};
        if (jpeg_read_scanlines(&s.info, rows, 1) != 1) {
            return false;
        }
    }
    jpeg_finish_decompress(&s.info);
    s.image.width = s.info.image_width;
    s.image.height = s.info.image_height;
    return !s.error.truncated;
}

} // namespace

std::optional<DecodedImage> decodeJpeg(ByteView data, unsigned shift)
{
    auto state = std::make_unique<JpegState>();
    if (shift > kMaxScaleShift || !decodeInto(*state, data, shift)) {
        return std::nullopt;
    }
    return std::move(state->image);
}

std::optional<std::pair<std::size_t, std::size_t>> checkJpeg(ByteView data)
{
    for (unsigned shift = 0; shift <= kMaxScaleShift; ++shift) {
        if (!colourStarts(data, shift)) {
            return std::nullopt;
        }
    }
    auto state = std::make_unique<JpegState>();
    if (!checkInto(*state, data)) {
        return std::nullopt;
    }
    return std::pair{state->image.width, state->image.height};
}

} // namespace platform::imageio
