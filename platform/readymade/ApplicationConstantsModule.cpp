/*
 * Defines the module with only its JavaScript name, ApplicationConstants, and no asynchronous
 * functions; moduleClass pairs the runtime class name with a factory that builds it from a host
 * context.
 */
#include "readymade/ApplicationConstantsModule.h"

namespace platform::readymade {

ApplicationConstantsModule::ApplicationConstantsModule(std::shared_ptr<modulehost::HostContext> context)
    : Module(context)
{
}

modulehost::ModuleDefinition ApplicationConstantsModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("ApplicationConstants")});
}

modulehost::ModuleClass ApplicationConstantsModule::moduleClass()
{
    return modulehost::moduleClassOf<ApplicationConstantsModule>("ApplicationConstantsModule");
}

} // namespace platform::readymade
