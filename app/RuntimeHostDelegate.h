#pragma once

#include "runtimehost/FactoryDelegateBase.h"

#include <optional>

namespace plovex {

// Tells the JavaScript runtime where the application's bundle is: the bundle
// URL the runtime bridge already holds, else the main bundle's "main.jsbundle".
class RuntimeHostDelegate : public platform::runtimehost::FactoryDelegateBase {
public:
    RuntimeHostDelegate() = default;

    std::optional<platform::foundation::URL>
    sourceURLForBridge(const platform::runtimehost::RuntimeBridge* bridge) const override;
    std::optional<platform::foundation::URL> bundleURL() const override;
};

} // namespace plovex
