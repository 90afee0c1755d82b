/*
 * Builds the exception for a refused value. The value is described once at construction, so
 * reason() only joins two stored strings.
 */
#include "modulehost/ConversionException.h"

#include <utility>

namespace platform::modulehost {

ConversionException::ConversionException(const NativeValue& value, std::string typeName, Cause cause,
                                         SourceLocation location)
    : HostException(std::move(location), std::nullopt, std::move(cause)), valueDescription_(describe(value)),
      typeName_(std::move(typeName))
{
}

// With no fixed code, the code is derived from the type name: ERR_CONVERSION.
std::string ConversionException::reason() const { return "Cannot convert '" + valueDescription_ + "' to " + typeName_; }

} // namespace platform::modulehost
