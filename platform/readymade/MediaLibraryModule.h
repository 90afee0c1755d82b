#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Photo library assets and albums, saving, permissions.
// JavaScript name "MediaLibrary".
class MediaLibraryModule : public modulehost::Module {
public:
    explicit MediaLibraryModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
