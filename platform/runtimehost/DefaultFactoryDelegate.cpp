/*
 * A bridge whose bundleURL is empty falls through to the overridable bundleURL(), which the base
 * answers with nothing.
 */
#include "runtimehost/DefaultFactoryDelegate.h"

namespace platform::runtimehost {

std::optional<foundation::URL> DefaultFactoryDelegate::sourceURLForBridge(const RuntimeBridge* bridge) const
{
    if (bridge && bridge->bundleURL()) return bridge->bundleURL();
    return bundleURL();
}

} // namespace platform::runtimehost
