#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::runtimehost {

// The host's own subscriber, registered ahead of the application's. The host
// needs no application-delegate callback on this platform, so it responds to
// none; it holds the first place in the registry.
class HostSubscriber : public AppDelegateSubscriber {
public:
    HostSubscriber() = default;
};

} // namespace platform::runtimehost
