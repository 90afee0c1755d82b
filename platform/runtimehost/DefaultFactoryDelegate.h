#pragma once

#include "application/Object.h"
#include "foundation/URL.h"
#include "runtimehost/RuntimeBridge.h"

#include <optional>

namespace platform::runtimehost {

// The runtime's default factory delegate: it knows no bundle of its own.
class DefaultFactoryDelegate : public application::Object {
public:
    // The source query: the bridge's bundle URL, else the bundle query's answer.
    // `bridge` may be null.
    virtual std::optional<foundation::URL> sourceURLForBridge(const RuntimeBridge* bridge) const;
    // The bundle query.
    virtual std::optional<foundation::URL> bundleURL() const { return std::nullopt; }
};

} // namespace platform::runtimehost
