/*
 * Gives JavaScript a module named CryptoDigest whose definition holds only that name and no
 * functions.
 */
#include "readymade/CryptoDigestModule.h"

namespace platform::readymade {

CryptoDigestModule::CryptoDigestModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition CryptoDigestModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("CryptoDigest")});
}

modulehost::ModuleClass CryptoDigestModule::moduleClass()
{
    // The class name string matches the CryptoDigestModule row in the name-only table.
    return modulehost::moduleClassOf<CryptoDigestModule>("CryptoDigestModule");
}

} // namespace platform::readymade
