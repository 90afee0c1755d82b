#pragma once

#include <cstdint>
#include <span>

namespace platform::imageio {

using ByteView = std::span<const std::uint8_t>;

} // namespace platform::imageio
