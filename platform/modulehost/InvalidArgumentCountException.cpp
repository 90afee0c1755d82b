/*
 * Formats the wrong-argument-count error, choosing singular or plural for each number.
 */
#include "modulehost/InvalidArgumentCountException.h"

namespace platform::modulehost {

InvalidArgumentCountException::InvalidArgumentCountException(std::size_t received, std::size_t expected,
                                                             SourceLocation location)
    : HostException(std::move(location)), received_(received), expected_(expected)
{
}

std::string InvalidArgumentCountException::reason() const
{
    // For example received 0 and expected 1 gives "Received 0 arguments, but 1 was expected".
    return "Received " + std::to_string(received_) + (received_ == 1 ? " argument" : " arguments") + ", but " +
           std::to_string(expected_) + (expected_ == 1 ? " was" : " were") + " expected";
}

} // namespace platform::modulehost
