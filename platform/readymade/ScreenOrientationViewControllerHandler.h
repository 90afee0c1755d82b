#pragma once

#include "runtimehost/RuntimeDelegateHandler.h"

namespace platform::readymade {

// Supplies the runtime's root view controller: a view controller of the
// screen orientation support. Provided by the package "screen-orientation".
class ScreenOrientationViewControllerHandler : public runtimehost::RuntimeDelegateHandler {
public:
    static constexpr const char* packageName = "screen-orientation";

    std::shared_ptr<application::ViewController> createRootViewController() override;
};

} // namespace platform::readymade
