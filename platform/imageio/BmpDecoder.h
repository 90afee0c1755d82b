#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// Uncompressed 24- and 32-bit BMP (bottom-up or top-down, bit-field masks allowed).
std::optional<DecodedImage> decodeBmp(ByteView data);

} // namespace platform::imageio
