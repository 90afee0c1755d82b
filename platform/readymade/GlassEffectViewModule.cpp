/*
 * Registers the GlassEffectView module for JavaScript by its name alone, with no functions in its
 * definition.
 */
#include "readymade/GlassEffectViewModule.h"

namespace platform::readymade {

GlassEffectViewModule::GlassEffectViewModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition GlassEffectViewModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("GlassEffectView")});
}

modulehost::ModuleClass GlassEffectViewModule::moduleClass()
{
    // Uses GlassEffectViewModule as the class name, the same string as its row in the name-only
    // table.
    return modulehost::moduleClassOf<GlassEffectViewModule>("GlassEffectViewModule");
}

} // namespace platform::readymade
