#pragma once

#include "foundation/URL.h"
#include "modulehost/HostContext.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::runtimehost {

// Creates a host context for a JavaScript runtime that has just initialised:
// reads the entitlements from the module list provider, which the context keeps
// with the containers of their app groups, then registers the provider's native
// modules.
std::shared_ptr<modulehost::HostContext> createHostContext();

// The shared container of an app group; this platform has none.
std::optional<foundation::URL> appGroupContainer(const std::string& identifier);

} // namespace platform::runtimehost
