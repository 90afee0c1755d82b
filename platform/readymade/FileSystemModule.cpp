/*
 * Defines the FileSystem module, whose one JavaScript function, getBundleDirectory, is registered
 * as asynchronous and returns the main bundle's path.
 */
#include "readymade/FileSystemModule.h"

#include "foundation/Bundle.h"
#include "modulehost/AsyncFunction.h"

namespace platform::readymade {

FileSystemModule::FileSystemModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition FileSystemModule::moduleDefinition() const
{
    // The directory of the application's bundle, where its resources are.
    return modulehost::ModuleDefinition({
        modulehost::Name("FileSystem"),
        modulehost::AsyncFunction("getBundleDirectory", [] { return foundation::Bundle::mainBundle()->bundlePath(); }),
    });
}

modulehost::ModuleClass FileSystemModule::moduleClass()
{
    // moduleClassFromString returns this class for the name FileSystemModule, which has no row in
    // the name-only table.
    return modulehost::moduleClassOf<FileSystemModule>("FileSystemModule");
}

} // namespace platform::readymade
