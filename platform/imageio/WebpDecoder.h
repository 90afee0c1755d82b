#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// WebP, still or the first frame of an animation, with its ICC profile.
std::optional<DecodedImage> decodeWebp(ByteView data);

} // namespace platform::imageio
