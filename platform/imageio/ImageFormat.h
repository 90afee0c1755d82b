#pragma once

#include "imageio/ByteView.h"

namespace platform::imageio {

enum class ImageFormat { unknown, jpeg, png, gif, webp, tiff, bmp, heif };

// Recognises the format from the first bytes of the content.
ImageFormat sniffImageFormat(ByteView data);

} // namespace platform::imageio
