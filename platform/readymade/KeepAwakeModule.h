#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Keeps the screen awake while tags are active.
// JavaScript name "KeepAwake".
class KeepAwakeModule : public modulehost::Module {
public:
    explicit KeepAwakeModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
