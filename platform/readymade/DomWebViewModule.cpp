/*
 * Provides the DomWebView module to JavaScript by name, and defines nothing else inside it.
 */
#include "readymade/DomWebViewModule.h"

namespace platform::readymade {

DomWebViewModule::DomWebViewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition DomWebViewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("DomWebView")});
}

modulehost::ModuleClass DomWebViewModule::moduleClass()
{
    // The class name here is the same string as the DomWebViewModule row of the name-only table.
    return modulehost::moduleClassOf<DomWebViewModule>("DomWebViewModule");
}

} // namespace platform::readymade
