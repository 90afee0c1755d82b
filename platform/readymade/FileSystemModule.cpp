#include "readymade/FileSystemModule.h"

namespace platform::readymade {

FileSystemModule::FileSystemModule(std::shared_ptr<modulehost::HostContext> context)
    : Module(context)
{
}

modulehost::ModuleDefinition FileSystemModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("FileSystem")});
}

modulehost::ModuleClass FileSystemModule::moduleClass()
{
    return modulehost::moduleClassOf<FileSystemModule>("FileSystemModule");
}

} // namespace platform::readymade
