#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::modulehost {

// The application's code-signing entitlements, as far as the host uses them.
struct CodeSigningEntitlements {
    // App group identifiers (JSON key "appGroups"); absent when not given.
    std::optional<std::vector<std::string>> appGroups;

    bool operator==(const CodeSigningEntitlements&) const = default;
};

} // namespace platform::modulehost
