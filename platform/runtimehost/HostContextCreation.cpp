#include "runtimehost/HostContextCreation.h"

#include "runtimehost/ProviderLookup.h"

namespace platform::runtimehost {

std::optional<foundation::URL> appGroupContainer(const std::string&) { return std::nullopt; }

CreatedHostContext createHostContext()
{
    CreatedHostContext created;
    created.configuration.entitlements = lookUpModuleListProvider()->signingEntitlements();
    if (const auto& groups = created.configuration.entitlements.appGroups) {
        for (const auto& group : *groups) {
            if (auto container = appGroupContainer(group))
                created.configuration.appGroupContainers.push_back(*container);
        }
    }
    created.context = modulehost::HostContext::create();
    created.context->registerModules(lookUpModuleListProvider()->nativeModuleClasses());
    return created;
}

} // namespace platform::runtimehost
