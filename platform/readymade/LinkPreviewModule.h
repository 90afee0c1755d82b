#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Link previews, menus and zoom transitions of the navigation router.
// JavaScript name "LinkPreview".
class LinkPreviewModule : public modulehost::Module {
public:
    explicit LinkPreviewModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
