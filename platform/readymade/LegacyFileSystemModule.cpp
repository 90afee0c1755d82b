/*
 * Registers a module named LegacyFileSystem with JavaScript, giving it a name and no functions,
 * unlike FileSystemModule.
 */
#include "readymade/LegacyFileSystemModule.h"

namespace platform::readymade {

LegacyFileSystemModule::LegacyFileSystemModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition LegacyFileSystemModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("LegacyFileSystem")});
}

modulehost::ModuleClass LegacyFileSystemModule::moduleClass()
{
    // Its class name is the same as the LegacyFileSystemModule row in the name-only table.
    return modulehost::moduleClassOf<LegacyFileSystemModule>("LegacyFileSystemModule");
}

} // namespace platform::readymade
