/*
 * Makes a FontRendering module visible to JavaScript; its definition lists the name and nothing
 * more.
 */
#include "readymade/FontRenderingModule.h"

namespace platform::readymade {

// Adds no state; the host context goes straight to the base module.
FontRenderingModule::FontRenderingModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition FontRenderingModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("FontRendering")});
}

modulehost::ModuleClass FontRenderingModule::moduleClass()
{
    return modulehost::moduleClassOf<FontRenderingModule>("FontRenderingModule");
}

} // namespace platform::readymade
