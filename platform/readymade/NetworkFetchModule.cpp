/*
 * Gives JavaScript a NetworkFetch module identified by name, with no functions in its definition.
 */
#include "readymade/NetworkFetchModule.h"

namespace platform::readymade {

// Holds no state of its own; the context goes to the base module.
NetworkFetchModule::NetworkFetchModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition NetworkFetchModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("NetworkFetch")});
}

modulehost::ModuleClass NetworkFetchModule::moduleClass()
{
    return modulehost::moduleClassOf<NetworkFetchModule>("NetworkFetchModule");
}

} // namespace platform::readymade
