#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/PixelStorage.h"

namespace platform::imageio {

// What a format decoder hands back: straight (not premultiplied) 8-bit RGBA, top row first,
// rows of exactly 4 x width bytes, with the embedded ICC profile if the file had one; or, when
// `opaqueBgra` is set, opaque sRGB pixels already in BGRA order.
struct DecodedImage {
    std::size_t width = 0;
    std::size_t height = 0;
    graphics::PixelStorage rgba;
    // Set when the decoder already produced opaque sRGB pixels in BGRA order (nothing to convert).
    bool opaqueBgra = false;
    std::vector<std::uint8_t> iccProfile;
};

} // namespace platform::imageio
