#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// Every PNG colour type and depth (16-bit scaled to 8), interlaced or not, with tRNS
// transparency. A truncated file fails.
std::optional<DecodedImage> decodePng(ByteView data);

} // namespace platform::imageio
