/*
 * Decodes the first TIFF directory into straight-alpha RGBA through libtiff's RGBA image
 * interface. The bytes are opened through TiffMemoryReader and the header size is checked against
 * the platform limits. TIFFRGBAImageBegin and TIFFRGBAImageGet then render into the output buffer,
 * viewed as 32-bit words, and RgbaImage ends the render state on every return once it has begun.
 * Premultiplied alpha is undone afterwards and any ICC profile is copied.
 */
#include "imageio/TiffDecoder.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include <tiffio.h>

#include "imageio/ImageLimits.h"
#include "imageio/TiffMemoryReader.h"

namespace platform::imageio {
namespace {

// libtiff's process-wide handlers are cleared once, on the first decode, so no message goes
// through them.
void silenceGlobalHandlersOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct RgbaImage {
    TIFFRGBAImage image{};
    bool begun = false;
    RgbaImage() = default;
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
    ~RgbaImage()
    {
        if (begun) {
            TIFFRGBAImageEnd(&image);
        }
    }
};

// The raster comes back with alpha premultiplied; decoded images carry straight alpha.
void unpremultiply(DecodedImage& image)
{
    std::uint8_t* p = image.rgba.data();
    for (std::size_t i = 0; i < image.width * image.height; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Rounded division back to straight alpha, clamped because a colour above its alpha
            // would exceed 255; e.g. a = 128, p = 64 gives (16320 + 64) / 128 = 128. Fully
            // transparent pixels become zero.
            p[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
    }
}

} // namespace

std::optional<DecodedImage> decodeTiff(ByteView data)
{
    silenceGlobalHandlersOnce();
    const TiffMemoryReader reader(data, "rm");
    const auto size = reader.size();
    if (!size || !ImageLimits::accepts(size->first, size->second)) {
        return std::nullopt;
    }
    TIFF* const tif = reader.get();
    const std::uint32_t width = size->first;
    const std::uint32_t height = size->second;
    char message[1024] = {};
    RgbaImage rgba;
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&rgba.image, tif, 1, message)) {
        return std::nullopt;
    }
    rgba.begun = true;
    // The renderer's size must equal the header size the buffer is allocated for, or
    // TIFFRGBAImageGet could write past it.
    if (rgba.image.width != width || rgba.image.height != height) {
        return std::nullopt;
    }
    rgba.image.req_orientation = rgba.image.orientation; // rows as stored
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.width * image.height * 4);
    // The raster is 32-bit words with red in the low byte: RGBA bytes on little-endian machines.
    static_assert(std::endian::native == std::endian::little);
    if (!TIFFRGBAImageGet(&rgba.image, reinterpret_cast<std::uint32_t*>(image.rgba.data()), width, height)) {
        return std::nullopt;
    }
    // Only rasters with alpha are unpremultiplied; opaque ones already hold straight values.
    if (rgba.image.alpha != 0) {
        unpremultiply(image);
    }
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    // The bytes are copied into the image before the reader goes out of scope and closes the file.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(profile);
        image.iccProfile.assign(bytes, bytes + profileSize);
    }
    return image;
}

} // namespace platform::imageio
