#pragma once

#include "foundation/URL.h"

#include <optional>

namespace platform::runtimehost {

// The runtime's bridge as its delegate sees it: it may already know where the
// bundle is.
class RuntimeBridge {
public:
    explicit RuntimeBridge(std::optional<foundation::URL> bundleURL = std::nullopt) : bundleURL_(std::move(bundleURL))
    {
    }

    const std::optional<foundation::URL>& bundleURL() const { return bundleURL_; }

private:
    std::optional<foundation::URL> bundleURL_;
};

} // namespace platform::runtimehost
