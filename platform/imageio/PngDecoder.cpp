/*
 * Decodes a PNG held in memory into 8-bit RGBA with its ICC profile, through libpng's custom read
 * hook. decodePng puts the bytes in a heap PngState, whose PngInput readBytes consumes piece by
 * piece. decodeInto creates the libpng structures, sets the error jump and asks for transforms
 * that turn each colour type and depth into four 8-bit channels. It then reads every row straight
 * into the image buffer. A libpng error, including input that runs out, jumps back to the setjmp
 * in decodeInto, which returns false; PngState's destructor frees libpng's structures on every
 * path.
 */
#include "imageio/PngDecoder.h"

#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

struct PngInput {
    ByteView data;
    std::size_t offset = 0;
};

void readBytes(png_structp png, png_bytep out, std::size_t count)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // Comparing against the bytes that remain, rather than offset + count, keeps a large count
    // from wrapping; e.g. 10 bytes, offset 8, count 4 gives 4 > 2 and raises the error.
    if (count > input->data.size() - input->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(out, input->data.data() + input->offset, count);
    input->offset += count;
}

// Errors never return to libpng: they jump to the setjmp in decodeInto. Warnings are dropped.
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// Everything that changes after setjmp lives here, behind a pointer that does not change.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngInput input;
    DecodedImage image;
    std::vector<png_bytep> rows;

    PngState() = default;
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;
    ~PngState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool decodeInto(PngState& s)
{
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (s.png == nullptr) {
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) {
        return false;
    }
    // Set once both structures exist and before any read; a failure in any later libpng call lands
    // here. The values it touches live in PngState, so they are intact after the jump.
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return false;
    }
    png_set_read_fn(s.png, &s.input, readBytes);
    png_set_user_limits(s.png, ImageLimits::kMaxDimension, ImageLimits::kMaxDimension);
    png_read_info(s.png, s.info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!ImageLimits::accepts(width, height)) {
        return false;
    }
    // Read before the transforms are chosen: with png_set_expand, tRNS becomes an alpha channel,
    // so such images must not get a filler as well.
    const bool hasTransparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    png_set_expand(s.png);
    if (depth == 16) {
        png_set_scale_16(s.png);
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(s.png);
    }
    // Only images with neither an alpha channel nor tRNS get a 255 filler after each pixel, so
    // every case ends with four channels.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) {
        png_set_add_alpha(s.png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    // Each row must now be exactly four bytes per pixel, e.g. 400 bytes for width 100; any other
    // layout would not match the row pointers set below.
    if (png_get_rowbytes(s.png, s.info) != std::size_t{width} * 4) {
        return false;
    }

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &profileSize) != 0 && profile) {
        s.image.iccProfile.assign(profile, profile + profileSize);
    }

    s.image.width = width;
    s.image.height = height;
    s.image.rgba.resize(s.image.width * s.image.height * 4);
    s.rows.resize(height);
    // Each row pointer points into the one RGBA buffer; with interlace handling on, png_read_image
    // fills interlaced images through these same rows.
    for (std::size_t y = 0; y < height; ++y) {
        s.rows[y] = s.image.rgba.data() + y * s.image.width * 4;
    }
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

} // namespace

std::optional<DecodedImage> decodePng(ByteView data)
{
    auto state = std::make_unique<PngState>();
    state->input.data = data;
    if (!decodeInto(*state)) {
        return std::nullopt;
    }
    return std::move(state->image);
}

} // namespace platform::imageio
