#pragma once

#include "application/Object.h"
#include "application/ViewController.h"

#include <memory>

namespace platform::runtimehost {

// Base of the runtime-delegate handlers, which may supply the view controller
// that hosts the runtime's root view.
class RuntimeDelegateHandler : public application::Object {
public:
    // nullptr: this handler leaves the choice to the next one.
    virtual std::shared_ptr<application::ViewController> createRootViewController() { return nullptr; }
};

} // namespace platform::runtimehost
