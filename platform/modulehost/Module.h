#pragma once

#include <memory>
#include <string>

#include "modulehost/ModuleDefinition.h"
#include "modulehost/NativeValue.h"

namespace platform::modulehost {

class HostContext;

// Base of every native module. Holds its host context weakly: the module
// never keeps the context alive, and hostContext() is empty once it is gone.
class Module {
public:
    Module() = default;
    explicit Module(const std::shared_ptr<HostContext>& context) : context_(context) {}
    virtual ~Module() = default;

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    std::shared_ptr<HostContext> hostContext() const { return context_.lock(); }

    virtual ModuleDefinition moduleDefinition() const = 0;

    // Sends an event to JavaScript through the host context; returns false
    // when the context is gone or nobody listens.
    bool sendEvent(const std::string& eventName, const NativeValue& payload = {}) const;

protected:
    void setHostContext(const std::shared_ptr<HostContext>& context) { context_ = context; }

private:
    std::weak_ptr<HostContext> context_;
};

} // namespace platform::modulehost
