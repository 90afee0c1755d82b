/*
 * Declares the ScreenOrientation module class; it is built from a host context, describes itself
 * by name and has a static class accessor.
 */
#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Orientation lock and queries.
// JavaScript name "ScreenOrientation".
class ScreenOrientationModule : public modulehost::Module {
public:
    explicit ScreenOrientationModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    // Static, so callers get the class without needing an instance.
    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
