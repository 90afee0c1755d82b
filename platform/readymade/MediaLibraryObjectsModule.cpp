/*
 * Declares to JavaScript a MediaLibraryObjects module, separate from MediaLibrary, whose
 * definition holds its name and no functions.
 */
#include "readymade/MediaLibraryObjectsModule.h"

namespace platform::readymade {

MediaLibraryObjectsModule::MediaLibraryObjectsModule(std::shared_ptr<modulehost::HostContext> context) : Module(context)
{
}

modulehost::ModuleDefinition MediaLibraryObjectsModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("MediaLibraryObjects")});
}

modulehost::ModuleClass MediaLibraryObjectsModule::moduleClass()
{
    // The class name MediaLibraryObjectsModule matches its row in the name-only table.
    return modulehost::moduleClassOf<MediaLibraryObjectsModule>("MediaLibraryObjectsModule");
}

} // namespace platform::readymade
