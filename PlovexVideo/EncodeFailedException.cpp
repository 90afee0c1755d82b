/*
 * Builds the video module's error type: the detail and location go to DetailException, reason()
 * prefixes the detail, and throwEncodeFailed throws it with a fixed file and function.
 */
#include "PlovexVideo/EncodeFailedException.h"

#include <utility>

namespace plovex {

EncodeFailedException::EncodeFailedException(std::string detail, platform::modulehost::SourceLocation location)
    : DetailException<std::string>(std::move(detail), std::move(location))
{
}

std::string EncodeFailedException::reason() const { return "Plovex video encode failed: " + detail(); }

void throwEncodeFailed(std::string detail, std::uint64_t line)
{
    throw EncodeFailedException(std::move(detail), {"PlovexVideo/PlovexVideoModule", line, "encode(_:)"});
}

} // namespace plovex
