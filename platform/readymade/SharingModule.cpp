/*
 * Defines a module whose definition holds only the JavaScript name "Sharing".
 */
#include "readymade/SharingModule.h"

namespace platform::readymade {

// The host context goes to the Module base; this class keeps no state of its own.
SharingModule::SharingModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition SharingModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("Sharing")});
}

modulehost::ModuleClass SharingModule::moduleClass()
{
    return modulehost::moduleClassOf<SharingModule>("SharingModule");
}

} // namespace platform::readymade
