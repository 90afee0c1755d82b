#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// Baseline and progressive JPEG, grey, colour and CMYK. Any orientation recorded in the file is
// not applied. A truncated stream fails instead of being padded with grey.
std::optional<DecodedImage> decodeJpeg(ByteView data);

} // namespace platform::imageio
