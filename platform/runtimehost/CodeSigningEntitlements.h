#pragma once

#include "modulehost/CodeSigningEntitlements.h"

#include <string_view>

namespace platform::runtimehost {

using modulehost::CodeSigningEntitlements;

// Decodes the entitlements from JSON text. Text that is not valid UTF-8 or not a
// JSON object of the expected shape is reported on standard error and gives
// entitlements without app groups.
CodeSigningEntitlements decodeEntitlements(std::string_view json);

} // namespace platform::runtimehost
