/*
 * Declares a Haptics module for JavaScript that defines its name and no functions.
 */
#include "readymade/HapticsModule.h"

namespace platform::readymade {

HapticsModule::HapticsModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition HapticsModule::moduleDefinition() const
{
    // Each call builds a new definition that holds just the name.
    return modulehost::ModuleDefinition({modulehost::Name("Haptics")});
}

modulehost::ModuleClass HapticsModule::moduleClass()
{
    return modulehost::moduleClassOf<HapticsModule>("HapticsModule");
}

} // namespace platform::readymade
