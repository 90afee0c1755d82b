#pragma once

#include <cstdint>
#include <string>

#include "modulehost/DetailException.h"
#include "modulehost/SourceLocation.h"

namespace plovex {

// The video module's one error type. Its reason is
// "Plovex video encode failed: " followed by the detail, unchanged; its code
// is ERR_ENCODE_FAILED (derived from the type name).
class EncodeFailedException : public platform::modulehost::DetailException<std::string> {
public:
    EncodeFailedException(std::string detail, platform::modulehost::SourceLocation location);

    std::string reason() const override;
};

// Throws an EncodeFailedException located in file
// "PlovexVideo/PlovexVideoModule", function "encode(_:)", at the given line.
[[noreturn]] void throwEncodeFailed(std::string detail, std::uint64_t line);

} // namespace plovex
