/*
 * Exposes the Linking module to JavaScript by name, with no functions in its definition.
 */
#include "readymade/LinkingModule.h"

namespace platform::readymade {

// The host context goes straight to the base module, and nothing else is stored.
LinkingModule::LinkingModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition LinkingModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("Linking")});
}

modulehost::ModuleClass LinkingModule::moduleClass()
{
    return modulehost::moduleClassOf<LinkingModule>("LinkingModule");
}

} // namespace platform::readymade
