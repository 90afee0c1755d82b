/*
 * Registers the native module "PlovexVideo" with the host. Each request for its definition builds
 * a new one that binds the asynchronous "encode" function to encodeClosure. That closure runs
 * encodeVideo with the host-converted options and returns the written file's path.
 */
#include "PlovexVideo/PlovexVideoModule.h"

#include <utility>

#include "PlovexVideo/EncodeVideo.h"
#include "modulehost/AsyncFunction.h"

namespace plovex {

using platform::modulehost::AsyncFunction;
using platform::modulehost::HostContext;
using platform::modulehost::ModuleClass;
using platform::modulehost::ModuleDefinition;
using platform::modulehost::Name;

PlovexVideoModule::PlovexVideoModule(std::shared_ptr<HostContext> context) { setHostContext(context); }

ModuleDefinition PlovexVideoModule::moduleDefinition() const { return buildModuleDefinition(); }

ModuleClass PlovexVideoModule::moduleClass()
{
    return platform::modulehost::moduleClassOf<PlovexVideoModule>("PlovexVideoModule");
}

ModuleDefinition buildModuleDefinition()
{
    return platform::modulehost::makeModuleDefinition(Name("PlovexVideo"), AsyncFunction("encode", &encodeClosure));
}

std::string encodeClosure(const EncodeOptions& options) { return encodeVideo(options); }

} // namespace plovex
