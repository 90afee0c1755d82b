#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// The first frame of a GIF, placed on a transparent canvas of the logical screen size.
std::optional<DecodedImage> decodeGif(ByteView data);

} // namespace platform::imageio
