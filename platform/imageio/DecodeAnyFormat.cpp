/*
 * Picks a decoder by the format sniffImageFormat reports and returns that decoder's result as it
 * is; an unknown format gives nothing, like a failed decode.
 */
#include "imageio/DecodeAnyFormat.h"

#include "imageio/BmpDecoder.h"
#include "imageio/GifDecoder.h"
#include "imageio/HeifDecoder.h"
#include "imageio/ImageFormat.h"
#include "imageio/JpegDecoder.h"
#include "imageio/PngDecoder.h"
#include "imageio/TiffDecoder.h"
#include "imageio/WebpDecoder.h"

namespace platform::imageio {

std::optional<DecodedImage> decodeAnyFormat(ByteView data)
{
    switch (sniffImageFormat(data)) {
    case ImageFormat::jpeg:
        return decodeJpeg(data);
    case ImageFormat::png:
        return decodePng(data);
    case ImageFormat::gif:
        return decodeGif(data);
    case ImageFormat::webp:
        return decodeWebp(data);
    case ImageFormat::tiff:
        return decodeTiff(data);
    case ImageFormat::bmp:
        return decodeBmp(data);
    case ImageFormat::heif:
        return decodeHeif(data);
    // An unknown format leaves the switch and reaches the empty result below.
    case ImageFormat::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace platform::imageio
