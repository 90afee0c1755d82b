/*
 * Offers JavaScript a module called FontLoader that has a name but no functions.
 */
#include "readymade/FontLoaderModule.h"

namespace platform::readymade {

FontLoaderModule::FontLoaderModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition FontLoaderModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("FontLoader")});
}

modulehost::ModuleClass FontLoaderModule::moduleClass()
{
    // Registered as FontLoaderModule, which is also the class name of its row in the name-only
    // table.
    return modulehost::moduleClassOf<FontLoaderModule>("FontLoaderModule");
}

} // namespace platform::readymade
