/*
 * Defines the BlurView module with only its JavaScript name, plus a module class that builds it
 * from a host context through std::make_shared.
 */
#include "readymade/BlurViewModule.h"

namespace platform::readymade {

BlurViewModule::BlurViewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition BlurViewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("BlurView")});
}

modulehost::ModuleClass BlurViewModule::moduleClass()
{
    return modulehost::moduleClassOf<BlurViewModule>("BlurViewModule");
}

} // namespace platform::readymade
