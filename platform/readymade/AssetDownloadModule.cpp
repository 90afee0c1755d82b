/*
 * Defines the AssetDownload module with its name only and no asynchronous functions, plus a module
 * class whose factory constructs it with the given host context.
 */
#include "readymade/AssetDownloadModule.h"

namespace platform::readymade {

AssetDownloadModule::AssetDownloadModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition AssetDownloadModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("AssetDownload")});
}

modulehost::ModuleClass AssetDownloadModule::moduleClass()
{
    return modulehost::moduleClassOf<AssetDownloadModule>("AssetDownloadModule");
}

} // namespace platform::readymade
