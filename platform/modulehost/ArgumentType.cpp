/*
 * Converts native values to the basic argument types by exact variant match: each accepts one
 * alternative and otherwise throws a ConversionException naming the value and the target type,
 * with no coercion between kinds.
 */
#include "modulehost/ArgumentType.h"

#include <cmath>

namespace platform::modulehost {

std::string ArgumentType<std::string>::convert(const NativeValue& value, const std::shared_ptr<HostContext>&) const
{
    if (const auto* text = value.getIf<std::string>()) return *text;
    throw ConversionException(value, typeName());
}

std::int64_t ArgumentType<std::int64_t>::convert(const NativeValue& value, const std::shared_ptr<HostContext>&) const
{
    // 2^63 is exactly representable; every double in [-2^63, 2^63) fits.
    constexpr double limit = 9223372036854775808.0;
    if (const auto* number = value.getIf<double>()) {
        const double d = *number;
        // Example: 640.0 gives 640, and -2^63 passes; 640.5 fails the trunc test, and 2^63 fails d
        // < limit.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -limit && d < limit) return static_cast<std::int64_t>(d);
    }
    throw ConversionException(value, typeName());
}

double ArgumentType<double>::convert(const NativeValue& value, const std::shared_ptr<HostContext>&) const
{
    if (const auto* number = value.getIf<double>()) return *number;
    throw ConversionException(value, typeName());
}

bool ArgumentType<bool>::convert(const NativeValue& value, const std::shared_ptr<HostContext>&) const
{
    if (const auto* flag = value.getIf<bool>()) return *flag;
    throw ConversionException(value, typeName());
}

NativeValue ArgumentType<NativeValue>::convert(const NativeValue& value, const std::shared_ptr<HostContext>&) const
{
    // Returns the value as it is, none included.
    return value;
}

} // namespace platform::modulehost
