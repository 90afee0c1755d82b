#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::runtimehost {

// The application's code-signing entitlements, as far as the host uses them.
struct CodeSigningEntitlements {
    // App group identifiers (JSON key "appGroups"); absent when not given.
    std::optional<std::vector<std::string>> appGroups;

    bool operator==(const CodeSigningEntitlements&) const = default;

    // Decodes the entitlements from JSON text. Text that is not valid UTF-8 or
    // not a JSON object of the expected shape is reported on standard error
    // and gives entitlements without app groups.
    static CodeSigningEntitlements decode(std::string_view json);
};

} // namespace platform::runtimehost
