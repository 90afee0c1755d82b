#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "imageio/ByteView.h"
#include "imageio/DecodedImage.h"

namespace platform::imageio {

// The smallest scale the decoder makes directly: 1 / 2^3.
constexpr unsigned kMaxScaleShift = 3;

// Baseline and progressive JPEG, grey, colour and CMYK. Any orientation recorded in the file is
// not applied. A truncated stream fails instead of being padded with grey. With `shift` the
// image comes out at 1 / 2^shift of its size (each side rounded up), scaled while the blocks
// are transformed, which costs a fraction of the full decode.
std::optional<DecodedImage> decodeJpeg(ByteView data, unsigned shift = 0);

// Whether decodeJpeg would succeed, at a fraction of its cost; the image's size when it would.
std::optional<std::pair<std::size_t, std::size_t>> checkJpeg(ByteView data);

} // namespace platform::imageio
