/*
 * Makes a MediaLibrary module available to JavaScript under that name, with no functions.
 */
#include "readymade/MediaLibraryModule.h"

namespace platform::readymade {

MediaLibraryModule::MediaLibraryModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition MediaLibraryModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("MediaLibrary")});
}

modulehost::ModuleClass MediaLibraryModule::moduleClass()
{
    // Registered as MediaLibraryModule, which is the class name of its row in the name-only table.
    return modulehost::moduleClassOf<MediaLibraryModule>("MediaLibraryModule");
}

} // namespace platform::readymade
