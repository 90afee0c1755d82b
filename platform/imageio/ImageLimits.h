#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::imageio {

// Fixed limits that protect memory: checked against a file's header before pixels are allocated.
struct ImageLimits {
    static constexpr std::uint64_t kMaxDimension = 65535;
    static constexpr std::uint64_t kMaxPixels = 100'000'000;
    static constexpr std::uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

    static constexpr bool accepts(std::uint64_t width, std::uint64_t height)
    {
        return width >= 1 && height >= 1 && width <= kMaxDimension && height <= kMaxDimension &&
               width * height <= kMaxPixels;
    }
};

} // namespace platform::imageio
