#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// The image in `data` in full, by the decoder of the format sniffImageFormat finds; nothing
// when the format is unknown or the decoder fails.
std::optional<DecodedImage> decodeAnyFormat(ByteView data);

} // namespace platform::imageio
