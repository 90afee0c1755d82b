/*
 * Defines a module that JavaScript finds under the name Clipboard, with no functions.
 */
#include "readymade/ClipboardModule.h"

namespace platform::readymade {

ClipboardModule::ClipboardModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition ClipboardModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("Clipboard")});
}

modulehost::ModuleClass ClipboardModule::moduleClass()
{
    // Registered under the class name ClipboardModule, the same string as its row in the name-only
    // table.
    return modulehost::moduleClassOf<ClipboardModule>("ClipboardModule");
}

} // namespace platform::readymade
