#pragma once

#include <optional>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

bool looksLikeHeif(ByteView data);

// The primary image of a HEIF/HEIC file, as stored: rotation and mirroring are not applied.
std::optional<DecodedImage> decodeHeif(ByteView data);

} // namespace platform::imageio
