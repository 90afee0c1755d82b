/*
 * Gives JavaScript a Localization module whose definition is just its name.
 */
#include "readymade/LocalizationModule.h"

namespace platform::readymade {

LocalizationModule::LocalizationModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition LocalizationModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("Localization")});
}

modulehost::ModuleClass LocalizationModule::moduleClass()
{
    // Its class name is LocalizationModule, the same as in the Localization row of the name-only
    // table.
    return modulehost::moduleClassOf<LocalizationModule>("LocalizationModule");
}

} // namespace platform::readymade
