/*
 * Declares a module that is created through moduleClass() and whose definition supplies its
 * JavaScript name.
 */
#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Application configuration constants and identifiers.
// JavaScript name "ApplicationConstants".
class ApplicationConstantsModule : public modulehost::Module {
public:
    explicit ApplicationConstantsModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    // The runtime class name given here is ApplicationConstantsModule, which differs from the
    // JavaScript name.
    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
