/*
 * Builds the failure for one function argument, keeping its zero-based index and target type name
 * and passing the conversion failure on as the cause.
 */
#include "modulehost/ArgumentConversionException.h"

#include <utility>

#include "modulehost/Ordinal.h"

namespace platform::modulehost {

ArgumentConversionException::ArgumentConversionException(std::size_t index, std::string typeName, Cause cause,
                                                         SourceLocation location)
    : HostException(std::move(location), std::nullopt, std::move(cause)), index_(index), typeName_(std::move(typeName))
{
}

std::string ArgumentConversionException::reason() const
{
    // Example: index 0 and typeName Int give "The 1st argument cannot be cast to type Int".
    return "The " + ordinal(index_ + 1) + " argument cannot be cast to type " + typeName_;
}

} // namespace platform::modulehost
