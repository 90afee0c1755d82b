#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Glass effect and glass container views.
// JavaScript name "GlassEffectView".
class GlassEffectViewModule : public modulehost::Module {
public:
    explicit GlassEffectViewModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
