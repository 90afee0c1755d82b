/*
 * Builds JPEG and PNG files in memory for tests. encodeJpeg compresses packed RGB rows with
 * libjpeg into a buffer that libjpeg allocates, then copies that buffer into a vector. drawJpeg
 * first samples a colour function into such rows. drawPng streams libpng's output straight into a
 * vector through a write callback, one row at a time.
 */
#include "ImageFiles.h"

#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace plovex::testing {

std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* rgb, std::size_t width, std::size_t height, int quality,
                                     bool progressive)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // The component count and colour space are set before jpeg_set_defaults, which picks its
    // defaults from them. Quality and progression are set after it, because the defaults would
    // reset them.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row n starts n * width * 3 bytes into `rgb`. The const_cast only matches libjpeg's
        // non-const row type.
        auto* row = const_cast<JSAMPROW>(rgb + std::size_t{info.next_scanline} * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer is complete only after jpeg_finish_compress. libjpeg allocated it with malloc, so
    // it is copied out and released with free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> drawJpeg(int width, int height, int quality, const std::function<Rgb(int, int)>& colourAt,
                                   bool progressive)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::uint8_t* p = rgb.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each component is cast to a byte, so values outside 0 to 255 wrap; for example, 256
            // becomes 0.
            for (const int c : colourAt(x, y)) *p++ = static_cast<std::uint8_t>(c);
        }
    }
    return encodeJpeg(rgb.data(), static_cast<std::size_t>(width), static_cast<std::size_t>(height), quality,
                      progressive);
}

std::vector<std::uint8_t> drawPng(int width, int height, const std::function<Rgba(int, int)>& colourAt)
{
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng passes every piece of output to this callback, which appends it to `bytes`. No flush
    // function is needed for a vector.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        png_byte* p = row.data();
        for (int x = 0; x < width; ++x) {
            for (const int c : colourAt(x, y)) *p++ = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace plovex::testing
