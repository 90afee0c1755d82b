/*
 * Makes an ImageView module known to JavaScript by name, with an otherwise empty definition.
 */
#include "readymade/ImageViewModule.h"

namespace platform::readymade {

// The constructor only hands the host context to the base module.
ImageViewModule::ImageViewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition ImageViewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("ImageView")});
}

modulehost::ModuleClass ImageViewModule::moduleClass()
{
    return modulehost::moduleClassOf<ImageViewModule>("ImageViewModule");
}

} // namespace platform::readymade
