#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "imageio/ByteView.h"

namespace platform::imageio {

// The width and height a full decode of `data` gives (as decode would report them), read from
// the headers without decoding pixels; nothing when the format is unknown or the header cannot be read.
// The platform's size limits are not applied: a header beyond them still answers its size.
std::optional<std::pair<std::size_t, std::size_t>> decodedSize(ByteView data);

} // namespace platform::imageio
