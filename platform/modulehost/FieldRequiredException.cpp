/*
 * Reports an absent required field. It carries only the key and no cause, and its code is derived
 * from the type name: ERR_FIELD_REQUIRED.
 */
#include "modulehost/FieldRequiredException.h"

#include <utility>

namespace platform::modulehost {

FieldRequiredException::FieldRequiredException(std::string key, SourceLocation location)
    : HostException(std::move(location)), key_(std::move(key))
{
}

std::string FieldRequiredException::reason() const
{
    return "Value for field '" + key_ + "' is required, but none was given";
}

} // namespace platform::modulehost
