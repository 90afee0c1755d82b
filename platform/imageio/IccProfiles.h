#pragma once

#include <cstdint>
#include <vector>

namespace platform::imageio {

// ICC profiles made on demand for files that name their colour space instead of embedding one.
class IccProfiles {
public:
    static std::vector<std::uint8_t> displayP3();
    static std::vector<std::uint8_t> rec2020WithSrgbCurve();
};

} // namespace platform::imageio
