/*
 * Builds the host context a newly initialised runtime receives: the provider's entitlements and
 * any app-group containers go into the configuration, and the provider's native modules are
 * registered on the created context.
 */
#include "runtimehost/HostContextCreation.h"

#include "runtimehost/ProviderLookup.h"

namespace platform::runtimehost {

// Answers nothing for every identifier, so the app-group loop adds no container.
std::optional<foundation::URL> appGroupContainer(const std::string&) { return std::nullopt; }

std::shared_ptr<modulehost::HostContext> createHostContext()
{
    modulehost::HostConfiguration configuration;
    configuration.entitlements = lookUpModuleListProvider()->signingEntitlements();
    if (const auto& groups = configuration.entitlements.appGroups) {
        for (const auto& group : *groups) {
            if (auto container = appGroupContainer(group)) configuration.appGroupContainers.push_back(*container);
        }
    }
    auto context = modulehost::HostContext::create(std::move(configuration));
    context->registerModules(lookUpModuleListProvider()->nativeModuleClasses());
    return context;
}

} // namespace platform::runtimehost
