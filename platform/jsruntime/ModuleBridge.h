#pragma once

#include "jsruntime/EventLoop.h"
#include "jsruntime/ProtectedValue.h"
#include "jsruntime/ValueConverter.h"
#include "modulehost/AsyncFunctionDefinition.h"
#include "modulehost/CallResult.h"
#include "modulehost/HostContext.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform::jsruntime {

// The JavaScript side of the module host: one object per registered module with one
// function per asynchronous function. Calling such a function returns a promise at once;
// the arguments are converted here, on the engine thread, the call is handed to the module
// host, and its answer is brought back to the engine thread to settle the promise.
class ModuleBridge : public std::enable_shared_from_this<ModuleBridge> {
public:
    ModuleBridge(JSGlobalContextRef context, std::shared_ptr<EventLoop> loop,
                 ValueConverter::CallableFactory callableFactory);
    ModuleBridge(const ModuleBridge&) = delete;
    ModuleBridge& operator=(const ModuleBridge&) = delete;

    // The object for `host.modules`. Functions hold the host context weakly.
    JSObjectRef makeModulesObject(const std::shared_ptr<modulehost::HostContext>& hostContext);
    // Lets go of every unsettled promise (their answers, if they still come, are dropped).
    void clear();

private:
    struct PendingCall {
        ProtectedValue resolve;
        ProtectedValue reject;
    };

    JSObjectRef makeFunction(const modulehost::AsyncFunctionDefinition& definition,
                             const std::weak_ptr<modulehost::HostContext>& hostContext);
    JSValueRef call(JSContextRef context, const modulehost::AsyncFunctionDefinition& definition,
                    const std::weak_ptr<modulehost::HostContext>& hostContext, size_t argc, const JSValueRef argv[],
                    JSValueRef* exception);
    void settle(std::uint64_t id, const modulehost::CallResult& result);
    void rejectWith(std::uint64_t id, JSValueRef reason);

    JSGlobalContextRef context_;
    std::shared_ptr<EventLoop> loop_;
    ValueConverter::CallableFactory callableFactory_;
    std::uint64_t nextCallId_ = 1;
    std::unordered_map<std::uint64_t, PendingCall> pending_;
};

} // namespace platform::jsruntime
