/*
 * Exposes module host functions to JavaScript as promise-returning native functions.
 * makeModulesObject builds one object per module, and each function goes through call. call
 * creates a deferred promise and files its resolve and reject under a fresh id in pending_. It
 * then converts the arguments and hands them to the module host. The host's answer is posted back
 * to the event loop, where settle or rejectWith looks up the id, removes it and settles the
 * promise. Ids that clear removed are ignored.
 */
#include "jsruntime/ModuleBridge.h"

#include "jsruntime/JsString.h"
#include "jsruntime/NativeFunction.h"
#include "jsruntime/ValueConversionException.h"
#include "modulehost/FunctionCallException.h"

#include <utility>
#include <vector>

namespace platform::jsruntime {

using modulehost::AsyncFunctionDefinition;
using modulehost::CallResult;
using modulehost::HostContext;
using modulehost::NativeValue;

namespace {

// Builds an Error and adds a string `code` property, which scripts read next to `message`.
JSValueRef makeCodedError(JSContextRef context, const std::string& code, const std::string& message)
{
    JSValueRef error = NativeFunction::makeError(context, "Error", message);
    if (JSObjectRef object = JSValueToObject(context, error, nullptr)) {
        JSObjectSetProperty(context, object, JsString("code").get(), JSValueMakeString(context, JsString(code).get()),
                            kJSPropertyAttributeNone, nullptr);
    }
    return error;
}

} // namespace

ModuleBridge::ModuleBridge(JSGlobalContextRef context, std::shared_ptr<EventLoop> loop,
                           ValueConverter::CallableFactory callableFactory)
    : context_(context), loop_(std::move(loop)), callableFactory_(std::move(callableFactory))
{
}

JSObjectRef ModuleBridge::makeModulesObject(const std::shared_ptr<HostContext>& hostContext)
{
    JSObjectRef modules = JSObjectMake(context_, nullptr, nullptr);
    // With no host context, host.modules is an empty object.
    if (!hostContext) return modules;
    // Functions hold the context weakly, so host.modules never keeps a replaced or released
    // context alive. A call made after that rejects with ERR_MODULE_UNAVAILABLE.
    const std::weak_ptr<HostContext> weakContext = hostContext;
    for (const auto& registered : hostContext->modules()) {
        JSObjectRef module = JSObjectMake(context_, nullptr, nullptr);
        for (const auto& definition : registered.definition.asyncFunctions()) {
            JSObjectSetProperty(context_, module, JsString(definition.name()).get(),
                                makeFunction(definition, weakContext),
                                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete, nullptr);
        }
        JSObjectSetProperty(context_, modules, JsString(registered.name).get(), module,
                            kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete, nullptr);
    }
    return modules;
}

JSObjectRef ModuleBridge::makeFunction(const AsyncFunctionDefinition& definition,
                                       const std::weak_ptr<HostContext>& hostContext)
{
    // A function that outlives the bridge throws instead of touching freed memory.
    std::weak_ptr<ModuleBridge> weakSelf = weak_from_this();
    return NativeFunction::make(
        context_, definition.name(),
        [weakSelf, definition, hostContext](JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[],
                                            JSValueRef* exception) -> JSValueRef {
            auto self = weakSelf.lock();
            if (!self) return NativeFunction::throwError(context, exception, "The module host has shut down");
            return self->call(context, definition, hostContext, argc, argv, exception);
        });
}

JSValueRef ModuleBridge::call(JSContextRef context, const AsyncFunctionDefinition& definition,
                              const std::weak_ptr<HostContext>& weakContext, size_t argc, const JSValueRef argv[],
                              JSValueRef* exception)
{
    JSObjectRef resolve = nullptr;
    JSObjectRef reject = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(context, &resolve, &reject, exception);
    // A null promise means creation failed and `exception` is already set for the engine to throw.
    if (!promise) return nullptr;
    const std::uint64_t id = nextCallId_++;
    // Protecting resolve and reject keeps them alive across garbage collections until the answer
    // arrives, possibly much later and on another turn of the loop.
    pending_.emplace(id, PendingCall{ProtectedValue(context, resolve), ProtectedValue(context, reject)});

    auto hostContext = weakContext.lock();
    if (!hostContext) {
        rejectWith(id, makeCodedError(context, "ERR_MODULE_UNAVAILABLE",
                                      "The module host of the '" + definition.name() + "' function is gone"));
        return promise;
    }

    std::vector<NativeValue> arguments;
    arguments.reserve(argc);
    try {
        ValueConverter converter(context, callableFactory_);
        for (size_t i = 0; i < argc; ++i) arguments.push_back(converter.toNative(argv[i]));
    } catch (const ValueConversionException& failure) {
        // A value thrown by script during conversion, such as a throwing getter, becomes the
        // rejection reason unchanged. Other conversion failures are wrapped as a coded function
        // call error.
        if (failure.thrown()) {
            rejectWith(id, failure.thrown());
        } else {
            modulehost::FunctionCallException wrapped(definition.name(),
                                                      std::make_shared<ValueConversionException>(failure));
            rejectWith(id, makeCodedError(context, wrapped.code(), wrapped.message()));
        }
        return promise;
    }

    std::weak_ptr<EventLoop> weakLoop = loop_;
    std::weak_ptr<ModuleBridge> weakSelf = weak_from_this();
    try {
        // The runtime is not idle until the answer has been settled on the loop, or dropped.
        definition.call(std::move(arguments), std::move(hostContext),
                        [weakLoop, weakSelf, id, keepAlive = KeepAlive(loop_)](CallResult result) mutable {
                            // Called on the module host's queue (or at once for a wrong argument count).
                            auto loop = weakLoop.lock();
                            // If the event loop is already gone, the answer is dropped and the
                            // promise stays pending.
                            if (!loop) return;
                            // The answer is posted rather than applied, so settle always runs on
                            // the engine thread. If the bridge is gone by then, nothing happens.
                            loop->post([weakSelf, id, keepAlive = std::move(keepAlive), result = std::move(result)] {
                                if (auto self = weakSelf.lock()) self->settle(id, result);
                            });
                        });
    } catch (const std::exception& failure) {
        // The call could not even be queued; the answer is not coming.
        rejectWith(id, makeCodedError(context, "ERR_UNEXPECTED", failure.what()));
    }
    return promise;
}

void ModuleBridge::settle(std::uint64_t id, const CallResult& result)
{
    // A failed call rejects with the host's error code and message.
    if (!result.isSuccess()) {
        rejectWith(id, makeCodedError(context_, result.error().code, result.error().message));
        return;
    }
    auto found = pending_.find(id);
    // An id that clear already removed has nobody waiting, so the answer is dropped.
    if (found == pending_.end()) return;
    JSValueRef value = nullptr;
    try {
        value = ValueConverter(context_, callableFactory_).toJs(result.value());
    } catch (const ValueConversionException& failure) {
        // A result that cannot be represented in JavaScript rejects the promise instead of
        // resolving it.
        rejectWith(id, makeCodedError(context_, failure.code(), failure.message()));
        return;
    }
    // The entry is moved out before erasing it, because erasing destroys the PendingCall and would
    // unprotect resolve before it is called.
    PendingCall call = std::move(found->second);
    pending_.erase(found);
    JSObjectCallAsFunction(context_, call.resolve.object(), nullptr, 1, &value, nullptr);
}

void ModuleBridge::rejectWith(std::uint64_t id, JSValueRef reason)
{
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    PendingCall call = std::move(found->second);
    pending_.erase(found);
    JSObjectCallAsFunction(context_, call.reject.object(), nullptr, 1, &reason, nullptr);
}

// Destroying the PendingCalls unprotects their resolve and reject functions. Answers that arrive
// later find no id and are dropped.
void ModuleBridge::clear() { pending_.clear(); }

} // namespace platform::jsruntime
