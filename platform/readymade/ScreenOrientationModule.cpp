/*
 * Defines the ScreenOrientation module for JavaScript by name only, with no functions.
 */
#include "readymade/ScreenOrientationModule.h"

namespace platform::readymade {

ScreenOrientationModule::ScreenOrientationModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition ScreenOrientationModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("ScreenOrientation")});
}

modulehost::ModuleClass ScreenOrientationModule::moduleClass()
{
    // The class name ScreenOrientationModule is the same as in its row of the name-only table.
    return modulehost::moduleClassOf<ScreenOrientationModule>("ScreenOrientationModule");
}

} // namespace platform::readymade
