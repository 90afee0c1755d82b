#pragma once

#include "foundation/URL.h"
#include "modulehost/HostContext.h"
#include "runtimehost/CodeSigningEntitlements.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::runtimehost {

// What a host context is configured with besides its modules.
struct HostConfiguration {
    CodeSigningEntitlements entitlements;
    // The shared container directory of each app group that has one.
    std::vector<foundation::URL> appGroupContainers;
};

struct CreatedHostContext {
    std::shared_ptr<modulehost::HostContext> context;
    HostConfiguration configuration;
};

// Creates a host context for a JavaScript runtime that has just initialised:
// reads the entitlements from the module list provider, then registers the
// provider's native modules.
CreatedHostContext createHostContext();

// The shared container of an app group; this platform has none.
std::optional<foundation::URL> appGroupContainer(const std::string& identifier);

} // namespace platform::runtimehost
