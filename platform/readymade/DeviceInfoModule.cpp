/*
 * Declares the DeviceInfo module for JavaScript; its definition carries the name alone and no
 * functions.
 */
#include "readymade/DeviceInfoModule.h"

namespace platform::readymade {

// Only forwards the host context to the base module and keeps no state of its own.
DeviceInfoModule::DeviceInfoModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition DeviceInfoModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("DeviceInfo")});
}

modulehost::ModuleClass DeviceInfoModule::moduleClass()
{
    return modulehost::moduleClassOf<DeviceInfoModule>("DeviceInfoModule");
}

} // namespace platform::readymade
