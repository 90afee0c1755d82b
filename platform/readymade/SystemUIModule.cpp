/*
 * Defines a module whose definition holds only the JavaScript name "SystemUI".
 */
#include "readymade/SystemUIModule.h"

namespace platform::readymade {

// The host context goes to the Module base; this class keeps no state.
SystemUIModule::SystemUIModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition SystemUIModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("SystemUI")});
}

modulehost::ModuleClass SystemUIModule::moduleClass()
{
    return modulehost::moduleClassOf<SystemUIModule>("SystemUIModule");
}

} // namespace platform::readymade
