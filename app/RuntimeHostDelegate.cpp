/*
 * Resolves the script source for the runtime bridge; a null bridge, or one without a URL, falls
 * back to the packaged bundle.
 */
#include "app/RuntimeHostDelegate.h"

#include "foundation/Bundle.h"

namespace plovex {

std::optional<platform::foundation::URL>
RuntimeHostDelegate::sourceURLForBridge(const platform::runtimehost::RuntimeBridge* bridge) const
{
    if (bridge && bridge->bundleURL()) return bridge->bundleURL();
    return bundleURL();
}

std::optional<platform::foundation::URL> RuntimeHostDelegate::bundleURL() const
{
    // Empty when the main bundle lacks that resource.
    return platform::foundation::Bundle::mainBundle()->URLForResource("main", "jsbundle");
}

} // namespace plovex
