#pragma once

#include "runtimehost/ModuleListProviderBase.h"

namespace plovex {

// What the module host registers for this application: 34 native modules
// (the ready-made ones, then "PlovexVideo"), five application-delegate
// subscribers, the screen orientation handler, and entitlements without app
// groups. Found by the host under the class name "ModuleListProvider".
class ModuleListProvider : public platform::runtimehost::ModuleListProviderBase {
public:
    ModuleListProvider() = default;

    std::vector<platform::modulehost::ModuleEntry> nativeModuleClasses() const override;
    std::vector<platform::runtimehost::SubscriberClass> appDelegateSubscriberClasses() const override;
    std::vector<platform::runtimehost::HandlerEntry> runtimeDelegateHandlerClasses() const override;
    platform::runtimehost::CodeSigningEntitlements signingEntitlements() const override;
};

} // namespace plovex
