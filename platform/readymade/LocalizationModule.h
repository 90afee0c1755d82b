/*
 * Declares the Localization module class, which is built from a host context and describes itself
 * to JavaScript by name.
 */
#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Locales, calendars, right-to-left settings.
// JavaScript name "Localization".
class LocalizationModule : public modulehost::Module {
public:
    explicit LocalizationModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    // Static, so it can be called without an instance.
    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
