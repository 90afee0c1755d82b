/*
 * Builds the converter's failure exception from a reason, one fixed source location shared by
 * every instance, and the optional thrown JavaScript value.
 */
#include "jsruntime/ValueConversionException.h"

#include <utility>

namespace platform::jsruntime {

ValueConversionException::ValueConversionException(std::string reason, JSValueRef thrown)
    : DetailException(std::move(reason), modulehost::SourceLocation{"jsruntime/ValueConverter", 0, "toNative(_:)"}),
      thrown_(thrown)
{
}

} // namespace platform::jsruntime
