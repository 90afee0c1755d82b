#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Toolbar host and item views of the navigation router.
// JavaScript name "NavigationToolbar".
class NavigationToolbarModule : public modulehost::Module {
public:
    explicit NavigationToolbarModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
