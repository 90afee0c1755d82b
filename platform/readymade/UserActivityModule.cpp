/*
 * Defines a module whose definition carries only the JavaScript name "UserActivity".
 */
#include "readymade/UserActivityModule.h"

namespace platform::readymade {

// The context is handed to the Module base; no fields are added here.
UserActivityModule::UserActivityModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition UserActivityModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("UserActivity")});
}

modulehost::ModuleClass UserActivityModule::moduleClass()
{
    return modulehost::moduleClassOf<UserActivityModule>("UserActivityModule");
}

} // namespace platform::readymade
