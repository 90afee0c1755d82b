/*
 * Exposes a NavigationToolbar module to JavaScript that defines its name and nothing else.
 */
#include "readymade/NavigationToolbarModule.h"

namespace platform::readymade {

NavigationToolbarModule::NavigationToolbarModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition NavigationToolbarModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("NavigationToolbar")});
}

modulehost::ModuleClass NavigationToolbarModule::moduleClass()
{
    // Uses NavigationToolbarModule as its class name, as does the matching row of the name-only
    // table.
    return modulehost::moduleClassOf<NavigationToolbarModule>("NavigationToolbarModule");
}

} // namespace platform::readymade
