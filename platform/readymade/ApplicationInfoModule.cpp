/*
 * Defines the ApplicationInfo module with one asynchronous function, getApplicationName, whose
 * lambda reads the main bundle's name when it runs, not when the definition is built.
 */
#include "readymade/ApplicationInfoModule.h"

#include "foundation/Bundle.h"
#include "modulehost/AsyncFunction.h"

namespace platform::readymade {

ApplicationInfoModule::ApplicationInfoModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition ApplicationInfoModule::moduleDefinition() const
{
    // The application's name is the name of its bundle.
    return modulehost::ModuleDefinition({
        modulehost::Name("ApplicationInfo"),
        modulehost::AsyncFunction("getApplicationName", [] { return foundation::Bundle::mainBundle()->bundleName(); }),
    });
}

modulehost::ModuleClass ApplicationInfoModule::moduleClass()
{
    return modulehost::moduleClassOf<ApplicationInfoModule>("ApplicationInfoModule");
}

} // namespace platform::readymade
