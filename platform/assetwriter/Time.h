#pragma once

#include <cstdint>

namespace platform::assetwriter {

// A media time: `value` / `timescale` seconds.
struct Time {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    static constexpr Time zero() { return Time{0, 1}; }
    constexpr bool isValid() const { return timescale > 0; }
};

} // namespace platform::assetwriter
