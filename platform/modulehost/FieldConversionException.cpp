/*
 * Builds the exception for a refused record field. It captures the value's description, the key
 * and the type name, and passes the cause to the base. That way message() adds the cause's own
 * message when the cause is a host exception.
 */
#include "modulehost/FieldConversionException.h"

#include <utility>

namespace platform::modulehost {

FieldConversionException::FieldConversionException(const NativeValue& value, std::string key, std::string typeName,
                                                   Cause cause, SourceLocation location)
    : HostException(std::move(location), std::nullopt, std::move(cause)), valueDescription_(describe(value)),
      key_(std::move(key)), typeName_(std::move(typeName))
{
}

std::string FieldConversionException::reason() const
{
    return "Cannot cast '" + valueDescription_ + "' for field '" + key_ + "' of type " + typeName_;
}

} // namespace platform::modulehost
