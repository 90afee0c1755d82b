#pragma once

#include <cstdint>
#include <string>

namespace platform::modulehost {

// Where a host exception was thrown.
struct SourceLocation {
    std::string file;
    std::uint64_t line = 0;
    std::string function;

    bool operator==(const SourceLocation&) const = default;
};

} // namespace platform::modulehost
