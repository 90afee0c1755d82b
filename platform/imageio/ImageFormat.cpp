/*
 * Identifies an image format from its leading bytes. Fixed signatures are tested in order, and
 * HEIF is tested last because that check calls into libheif. unknown means no test matched.
 */
#include "imageio/ImageFormat.h"

#include <cstring>

#include "imageio/HeifDecoder.h"

namespace platform::imageio {
namespace {

bool startsWith(ByteView data, const char* magic, std::size_t size, std::size_t at = 0)
{
    // The length test comes first, so memcmp never reads past the end of short data.
    return data.size() >= at + size && std::memcmp(data.data() + at, magic, size) == 0;
}

} // namespace

ImageFormat sniffImageFormat(ByteView data)
{
    if (startsWith(data, "\xFF\xD8\xFF", 3)) {
        return ImageFormat::jpeg;
    }
    if (startsWith(data, "\x89PNG\r\n\x1A\n", 8)) {
        return ImageFormat::png;
    }
    if (startsWith(data, "GIF87a", 6) || startsWith(data, "GIF89a", 6)) {
        return ImageFormat::gif;
    }
    // 'RIFF' must appear at offset 0 and 'WEBP' at offset 8.
    if (startsWith(data, "RIFF", 4) && startsWith(data, "WEBP", 4, 8)) {
        return ImageFormat::webp;
    }
    // Covers both byte orders, each with two marker variants.
    if (startsWith(data, "II*\0", 4) || startsWith(data, "MM\0*", 4) || startsWith(data, "II+\0", 4) ||
        startsWith(data, "MM\0+", 4)) {
        return ImageFormat::tiff;
    }
    if (startsWith(data, "BM", 2)) {
        return ImageFormat::bmp;
    }
    if (looksLikeHeif(data)) {
        return ImageFormat::heif;
    }
    return ImageFormat::unknown;
}

} // namespace platform::imageio
