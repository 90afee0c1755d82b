#pragma once

#include <memory>
#include <string>

#include "PlovexVideo/EncodeOptions.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"
#include "modulehost/ModuleDefinition.h"

namespace plovex {

// The native module "PlovexVideo": one asynchronous function "encode" that takes an
// EncodeOptions object and resolves to the path of the written video.
class PlovexVideoModule : public platform::modulehost::Module {
public:
    // Holds the context weakly; the caller's reference ends with the call.
    explicit PlovexVideoModule(std::shared_ptr<platform::modulehost::HostContext> context);

    // A new definition at every call; the module keeps nothing.
    platform::modulehost::ModuleDefinition moduleDefinition() const override;

    // The class as module lists name it: "PlovexVideoModule".
    static platform::modulehost::ModuleClass moduleClass();
};

// The name "PlovexVideo" and the function "encode" (body encodeClosure, one EncodeOptions
// argument, a text result, no queue of its own).
platform::modulehost::ModuleDefinition buildModuleDefinition();

// The body of "encode": runs the encoder and hands back the path it returns; what the
// encoder throws passes through unchanged.
std::string encodeClosure(const EncodeOptions& options);

} // namespace plovex
