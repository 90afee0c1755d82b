/*
 * Sends a module's events through its host context, which is locked from the weak reference for
 * the duration of the call.
 */
#include "modulehost/Module.h"

#include "modulehost/HostContext.h"

namespace platform::modulehost {

bool Module::sendEvent(const std::string& eventName, const NativeValue& payload) const
{
    auto context = hostContext();
    // A context that is already gone yields false, without calling emitEvent().
    return context && context->emitEvent(eventName, payload);
}

} // namespace platform::modulehost
