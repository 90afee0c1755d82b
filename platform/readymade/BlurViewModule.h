/*
 * Declares the BlurView module, which is built from a host context and provides its definition and
 * a static class factory.
 */
#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// The blur effect view.
// JavaScript name "BlurView".
class BlurViewModule : public modulehost::Module {
public:
    explicit BlurViewModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
