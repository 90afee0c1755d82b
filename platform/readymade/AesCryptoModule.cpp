/*
 * Registers a module under the JavaScript name AesCrypto with no functions, and supplies a class
 * whose factory creates it from a host context.
 */
#include "readymade/AesCryptoModule.h"

namespace platform::readymade {

AesCryptoModule::AesCryptoModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}

modulehost::ModuleDefinition AesCryptoModule::moduleDefinition() const
{
    return modulehost::ModuleDefinition({modulehost::Name("AesCrypto")});
}

modulehost::ModuleClass AesCryptoModule::moduleClass()
{
    return modulehost::moduleClassOf<AesCryptoModule>("AesCryptoModule");
}

} // namespace platform::readymade
