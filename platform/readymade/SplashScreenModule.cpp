/*
 * Defines a module whose definition carries only the JavaScript name "SplashScreen".
 */
#include "readymade/SplashScreenModule.h"

namespace platform::readymade {

// The context is handed to the Module base; no fields are added here.
SplashScreenModule::SplashScreenModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition SplashScreenModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("SplashScreen")});
}

modulehost::ModuleClass SplashScreenModule::moduleClass()
{
    return modulehost::moduleClassOf<SplashScreenModule>("SplashScreenModule");
}

} // namespace platform::readymade
