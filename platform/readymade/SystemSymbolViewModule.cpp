/*
 * Defines a module whose definition carries only the JavaScript name "SystemSymbolView", with no
 * other entries.
 */
#include "readymade/SystemSymbolViewModule.h"

namespace platform::readymade {

// The context is handed to the Module base; no fields are added here.
SystemSymbolViewModule::SystemSymbolViewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition SystemSymbolViewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("SystemSymbolView")});
}

modulehost::ModuleClass SystemSymbolViewModule::moduleClass()
{
    return modulehost::moduleClassOf<SystemSymbolViewModule>("SystemSymbolViewModule");
}

} // namespace platform::readymade
