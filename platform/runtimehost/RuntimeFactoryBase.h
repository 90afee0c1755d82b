#pragma once

#include "application/Object.h"
#include "application/Window.h"
#include "modulehost/NativeValue.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::runtimehost {

// The runtime's factory: starts a named JavaScript module in a window.
class RuntimeFactoryBase : public application::Object {
public:
    // `launchOptions` is the platform dictionary of the launch, or nothing.
    virtual void startRuntime(const std::string& moduleName, const std::shared_ptr<application::Window>& window,
                              const std::optional<modulehost::Dictionary>& launchOptions) = 0;
};

} // namespace platform::runtimehost
