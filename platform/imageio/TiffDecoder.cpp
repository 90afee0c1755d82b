#include "imageio/TiffDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include <tiffio.h>

#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

struct TiffInput {
    ByteView data;
    std::uint64_t position = 0;
};

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t count)
{
    auto* input = static_cast<TiffInput*>(handle);
    if (count <= 0 || input->position >= input->data.size()) {
        return 0;
    }
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), input->data.size() - input->position);
    std::memcpy(out, input->data.data() + input->position, n);
    input->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = input->position;
    } else if (whence == SEEK_END) {
        base = input->data.size();
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    const auto signedOffset = static_cast<std::int64_t>(offset);
    if (whence != SEEK_SET && signedOffset < 0) {
        if (static_cast<std::uint64_t>(-(signedOffset + 1)) + 1 > base) {
            return static_cast<toff_t>(-1);
        }
        input->position = base - (static_cast<std::uint64_t>(-(signedOffset + 1)) + 1);
    } else {
        if (offset > std::numeric_limits<std::uint64_t>::max() - base) {
            return static_cast<toff_t>(-1);
        }
        input->position = base + offset;
    }
    return input->position;
}

int closeInput(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<TiffInput*>(handle)->data.size(); }
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

int silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void silenceGlobalHandlersOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffRelease {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsRelease {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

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
            p[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
    }
}

} // namespace

std::optional<DecodedImage> decodeTiff(ByteView data)
{
    silenceGlobalHandlersOnce();
    std::unique_ptr<TIFFOpenOptions, OptionsRelease> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return std::nullopt;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), silence, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), silence, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(ImageLimits::kMaxPixels * 4));
    TiffInput input{data, 0};
    std::unique_ptr<TIFF, TiffRelease> tif(TIFFClientOpenExt("image", "rm", &input, readBytes, refuseWrite, seekTo,
                                                             closeInput, sizeOf, noMap, noUnmap, options.get()));
    if (!tif) {
        return std::nullopt;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || !ImageLimits::accepts(width, height)) {
        return std::nullopt;
    }
    char message[1024] = {};
    RgbaImage rgba;
    if (!TIFFRGBAImageOK(tif.get(), message) || !TIFFRGBAImageBegin(&rgba.image, tif.get(), 1, message)) {
        return std::nullopt;
    }
    rgba.begun = true;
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
    if (rgba.image.alpha != 0) {
        unpremultiply(image);
    }
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(profile);
        image.iccProfile.assign(bytes, bytes + profileSize);
    }
    return image;
}

} // namespace platform::imageio
