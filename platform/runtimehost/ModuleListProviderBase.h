#pragma once

#include "application/Object.h"
#include "modulehost/ModuleClass.h"
#include "runtimehost/CodeSigningEntitlements.h"
#include "runtimehost/HandlerEntry.h"
#include "runtimehost/SubscriberClass.h"

#include <vector>

namespace platform::runtimehost {

// Tells the host what to register for an application. The base answers empty
// lists and entitlements without app groups.
class ModuleListProviderBase : public application::Object {
public:
    virtual std::vector<modulehost::ModuleEntry> nativeModuleClasses() const { return {}; }
    virtual std::vector<SubscriberClass> appDelegateSubscriberClasses() const { return {}; }
    virtual std::vector<HandlerEntry> runtimeDelegateHandlerClasses() const { return {}; }
    virtual CodeSigningEntitlements signingEntitlements() const { return {}; }
};

} // namespace platform::runtimehost
