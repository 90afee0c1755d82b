/*
 * Exposes the InAppBrowser module to JavaScript under that name and defines no functions.
 */
#include "readymade/InAppBrowserModule.h"

namespace platform::readymade {

InAppBrowserModule::InAppBrowserModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition InAppBrowserModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("InAppBrowser")});
}

modulehost::ModuleClass InAppBrowserModule::moduleClass()
{
    // Registered as InAppBrowserModule, which matches the class name of its row in the name-only
    // table.
    return modulehost::moduleClassOf<InAppBrowserModule>("InAppBrowserModule");
}

} // namespace platform::readymade
