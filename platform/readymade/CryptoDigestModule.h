#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <memory>

namespace platform::readymade {

// Digests of strings and data, random values, random UUIDs.
// JavaScript name "CryptoDigest".
class CryptoDigestModule : public modulehost::Module {
public:
    explicit CryptoDigestModule(std::shared_ptr<modulehost::HostContext> context);

    modulehost::ModuleDefinition moduleDefinition() const override;

    static modulehost::ModuleClass moduleClass();
};

} // namespace platform::readymade
