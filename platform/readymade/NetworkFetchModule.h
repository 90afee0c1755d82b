#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Native fetch requests and responses for JavaScript.
// JavaScript name "NetworkFetch".
class NetworkFetchModule : public modulehost::Module {
public:
    explicit NetworkFetchModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
