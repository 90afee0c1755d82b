/*
 * Defines a KeepAwake module for JavaScript whose definition holds only its name.
 */
#include "readymade/KeepAwakeModule.h"

namespace platform::readymade {

KeepAwakeModule::KeepAwakeModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition KeepAwakeModule::moduleDefinition() const
{
    // With only a name in the definition, the module offers JavaScript no functions.
    return modulehost::ModuleDefinition({modulehost::Name("KeepAwake")});
}

modulehost::ModuleClass KeepAwakeModule::moduleClass()
{
    return modulehost::moduleClassOf<KeepAwakeModule>("KeepAwakeModule");
}

} // namespace platform::readymade
