#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// The older path-based file operations and transfer tasks.
// JavaScript name "LegacyFileSystem".
class LegacyFileSystemModule : public modulehost::Module {
public:
    explicit LegacyFileSystemModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
