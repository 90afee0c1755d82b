#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// The first page of a TIFF, as stored: the orientation tag is not applied.
std::optional<DecodedImage> decodeTiff(ByteView data);

} // namespace platform::imageio
