/*
 * Provides JavaScript with a LinkPreview module that is defined by name only.
 */
#include "readymade/LinkPreviewModule.h"

namespace platform::readymade {

LinkPreviewModule::LinkPreviewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition LinkPreviewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("LinkPreview")});
}

modulehost::ModuleClass LinkPreviewModule::moduleClass()
{
    // The class name LinkPreviewModule is also the class name of its row in the name-only table.
    return modulehost::moduleClassOf<LinkPreviewModule>("LinkPreviewModule");
}

} // namespace platform::readymade
