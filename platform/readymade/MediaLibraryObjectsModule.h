#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Object-based photo library access: album and asset objects.
// JavaScript name "MediaLibraryObjects".
class MediaLibraryObjectsModule : public modulehost::Module {
public:
    explicit MediaLibraryObjectsModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
