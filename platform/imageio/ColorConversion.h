#pragma once

#include "imageio/DecodedImage.h"

namespace platform::imageio {

// Converts the pixels from the image's embedded RGB profile to sRGB, in place, and drops the
// profile. Images without a profile, or with one that is not a usable RGB profile, are taken
// as sRGB already and left as they are.
void convertToSrgb(DecodedImage& image);

} // namespace platform::imageio
