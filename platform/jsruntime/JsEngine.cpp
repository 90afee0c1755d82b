/*
 * Hosts one JavaScriptCore global context and the globals its scripts see: console, timers,
 * queueMicrotask, a read-only `host` object and an unhandled-rejection reporter. The constructor
 * only creates the context group and context; initialise() must follow before any script runs,
 * because it builds the module bridge and installs those globals. Scripts register applications
 * and event listeners through `host`, and runApplication and emitEvent later call them with native
 * values converted by ValueConverter. JavaScript functions handed to native code become Callables
 * whose calls are posted back to the event loop. Script exceptions go to the console sink, except
 * in evaluate(), which returns them in its ScriptResult.
 */
#include "jsruntime/JsEngine.h"

#include "jsruntime/JsException.h"
#include "jsruntime/JsString.h"
#include "jsruntime/NativeFunction.h"
#include "jsruntime/ValueConversionException.h"

#include <utility>
#include <vector>

// Exported by the engine library, declared only in its private headers: the function is
// called with (promise, reason) for every rejection no handler took by the end of a turn.
extern "C" JS_EXPORT void JSGlobalContextSetUnhandledRejectionCallback(JSGlobalContextRef context, JSObjectRef function,
                                                                       JSValueRef* exception);

namespace platform::jsruntime {

using modulehost::Callable;
using modulehost::Dictionary;
using modulehost::HostContext;
using modulehost::List;
using modulehost::NativeValue;

namespace {

// queueMicrotask on top of the engine's own promise jobs; a throwing callback is reported
// like any other uncaught exception and does not stop later microtasks.
constexpr const char* kQueueMicrotaskSource = R"JS((function (reportError) {
  'use strict';
  const resolved = Promise.resolve();
  return function queueMicrotask(callback) {
    if (typeof callback !== 'function')
      throw new TypeError('queueMicrotask: the argument must be a function');
    resolved.then(() => {
      try { callback(); } catch (error) { reportError(error); }
    });
  };
}))JS";

// Keeps a JavaScript function alive for a native callable. Released on the engine thread;
// once the engine is gone there is nothing left to release.
class FunctionHandle {
public:
    // Protecting the function keeps the garbage collector from freeing it while native code holds
    // this handle; the destructor is the only place that undoes it.
    FunctionHandle(std::weak_ptr<JsEngine> engine, std::weak_ptr<EventLoop> loop, JSContextRef context,
                   JSObjectRef function)
        : engine_(std::move(engine)), loop_(std::move(loop)), function_(function)
    {
        JSValueProtect(context, function_);
    }
    FunctionHandle(const FunctionHandle&) = delete;
    FunctionHandle& operator=(const FunctionHandle&) = delete;

    ~FunctionHandle()
    {
        // Unprotects on the loop thread, directly when already there and otherwise through a
        // posted task. If the loop is gone, or post() refuses because it has stopped, nothing is
        // unprotected here.
        auto loop = loop_.lock();
        if (!loop) return;
        if (loop->isLoopThread()) {
            if (auto engine = engine_.lock()) JSValueUnprotect(engine->context(), function_);
            return;
        }
        // The task captures the weak engine rather than the context, so if it runs after the
        // engine is destroyed it does nothing.
        loop->post([engine = engine_, function = function_] {
            if (auto alive = engine.lock()) JSValueUnprotect(alive->context(), function);
        });
    }

    // Fire and forget: the arguments are copied into a posted task, converted to JavaScript values
    // there and passed to the function with an undefined `this`. No result reaches the caller, and
    // nothing happens once the loop is gone.
    void invoke(const List& arguments) const
    {
        auto loop = loop_.lock();
        if (!loop) return;
        loop->post([engine = engine_, function = function_, arguments] {
            auto alive = engine.lock();
            if (!alive) return;
            JSContextRef context = alive->context();
            std::vector<JSValueRef> values;
            try {
                ValueConverter converter = alive->converter();
                for (const auto& argument : arguments) values.push_back(converter.toJs(argument));
            } catch (const ValueConversionException& failure) {
                alive->reportException(NativeFunction::makeError(context, "Error", failure.message()));
                return;
            }
            JSValueRef exception = nullptr;
            // An empty argument list is passed as nullptr rather than as the data pointer of an
            // empty vector.
            JSObjectCallAsFunction(context, function, nullptr, values.size(), values.empty() ? nullptr : values.data(),
                                   &exception);
            if (exception) alive->reportException(exception);
        });
    }

private:
    std::weak_ptr<JsEngine> engine_;
    std::weak_ptr<EventLoop> loop_;
    JSObjectRef function_;
};

// Also accepts a null value. JSValueToObject is only reached once the value is known to be an
// object.
bool isFunction(JSContextRef context, JSValueRef value)
{
    return value && JSValueIsObject(context, value) &&
           JSObjectIsFunction(context, JSValueToObject(context, value, nullptr));
}

} // namespace

// A null sink falls back to the standard streams. Exceptions thrown by timer callbacks are
// reported through this engine with the default "Uncaught " prefix.
JsEngine::JsEngine(std::shared_ptr<EventLoop> loop, ConsoleSink sink)
    : loop_(std::move(loop)), sink_(sink ? std::move(sink) : ConsoleSink(&Console::writeToStandardStreams)),
      timers_(*loop_, [this](JSContextRef, JSValueRef exception) { reportException(exception); })
{
    group_ = JSContextGroupCreate();
    context_ = JSGlobalContextCreateInGroup(group_, nullptr);
}

JsEngine::~JsEngine()
{
    // Every protected value goes before the context does.
    timers_.clear();
    listeners_.clear();
    applications_.clear();
    if (bridge_) bridge_->clear();
    hostObject_.reset();
    bridge_.reset();
    hostContext_.reset();
    JSGlobalContextRelease(context_);
    JSContextGroupRelease(group_);
}

void JsEngine::initialise()
{
    // The bridge turns JavaScript functions into Callables with makeCallable, as converter() does.
    // installHostContext relies on it existing.
    bridge_ = std::make_shared<ModuleBridge>(
        context_, loop_, [this](JSContextRef, JSObjectRef function) { return makeCallable(function); });
    Console::install(context_, sink_);
    timers_.install(context_);
    installQueueMicrotask();
    installHost();
    installRejectionReporter();
}

void JsEngine::installRejectionReporter()
{
    JSObjectRef reporter = NativeFunction::make(
        context_, "reportUnhandledRejection",
        [this](JSContextRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) -> JSValueRef {
            // The engine passes (promise, reason). Only the reason at argv[1] is reported; with
            // fewer than two arguments the text is "unknown error".
            reportException(argc > 1 ? argv[1] : nullptr, "Unhandled promise rejection: ");
            return nullptr;
        });
    JSGlobalContextSetUnhandledRejectionCallback(context_, reporter, nullptr);
}

ValueConverter JsEngine::converter()
{
    return ValueConverter(context_, [this](JSContextRef, JSObjectRef function) { return makeCallable(function); });
}

// Copies the function's `name` when it is a string, so a function named onData yields a Callable
// named "onData". The handle is shared by every copy of the Callable, and the function stays
// protected until the last copy goes. weak_from_this() is empty unless the engine is owned by a
// shared_ptr, and in that case invoke() does nothing.
Callable JsEngine::makeCallable(JSObjectRef function)
{
    Callable callable;
    JSValueRef name = JSObjectGetProperty(context_, function, JsString("name").get(), nullptr);
    if (name && JSValueIsString(context_, name)) callable.name = JsString::valueToUtf8(context_, name);
    auto handle = std::make_shared<const FunctionHandle>(weak_from_this(), loop_, context_, function);
    callable.invoke = std::make_shared<const std::function<void(const List&)>>(
        [handle](const List& arguments) { handle->invoke(arguments); });
    return callable;
}

// The script only defines a factory. Calling it with a native reportError gives the queueMicrotask
// function, which is set as a non-enumerable global. A failure at either step is reported and
// leaves queueMicrotask undefined.
void JsEngine::installQueueMicrotask()
{
    JSValueRef exception = nullptr;
    JSValueRef factory = JSEvaluateScript(context_, JsString(kQueueMicrotaskSource).get(), nullptr,
                                          JsString("plovex:queueMicrotask").get(), 1, &exception);
    if (exception || !isFunction(context_, factory)) {
        reportException(exception, "Installing queueMicrotask failed: ");
        return;
    }
    JSValueRef reporter = NativeFunction::make(
        context_, "reportError",
        [this](JSContextRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) -> JSValueRef {
            if (argc > 0) reportException(argv[0]);
            return nullptr;
        });
    // The factory receives exactly one argument: the native reporter used for callbacks that
    // throw.
    JSValueRef queueMicrotask = JSObjectCallAsFunction(context_, JSValueToObject(context_, factory, nullptr), nullptr,
                                                       1, &reporter, &exception);
    if (exception || !queueMicrotask) {
        reportException(exception, "Installing queueMicrotask failed: ");
        return;
    }
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), JsString("queueMicrotask").get(), queueMicrotask,
                        kJSPropertyAttributeDontEnum, nullptr);
}

void JsEngine::installHost()
{
    // The host object is kept protected in hostObject_ because installHostContext later replaces
    // its `modules` property. Until then `modules` is an empty placeholder object.
    JSObjectRef host = JSObjectMake(context_, nullptr, nullptr);
    hostObject_ = ProtectedValue(context_, host);
    JSObjectSetProperty(context_, host, JsString("modules").get(), JSObjectMake(context_, nullptr, nullptr),
                        kJSPropertyAttributeReadOnly, nullptr);

    NativeFunction::install(
        context_, host, "register",
        [this](JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[],
               JSValueRef* exception) -> JSValueRef {
            if (argc < 2 || !JSValueIsString(context, argv[0]) || !isFunction(context, argv[1]))
                return NativeFunction::throwTypeError(context, exception,
                                                      "host.register(appKey, start) takes a string and a function");
            // Registering the same key again replaces the earlier start function.
            applications_.insert_or_assign(JsString::valueToUtf8(context, argv[0]), ProtectedValue(context, argv[1]));
            return nullptr;
        });
    NativeFunction::install(context_, host, "addEventListener",
                            [this](JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[],
                                   JSValueRef* exception) -> JSValueRef {
                                if (argc < 2 || !JSValueIsString(context, argv[0]) || !isFunction(context, argv[1]))
                                    return NativeFunction::throwTypeError(
                                        context, exception,
                                        "host.addEventListener(eventName, listener) takes a string and a function");
                                listeners_.add(context, JsString::valueToUtf8(context, argv[0]), argv[1]);
                                return nullptr;
                            });
    NativeFunction::install(context_, host, "removeEventListener",
                            [this](JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[],
                                   JSValueRef* exception) -> JSValueRef {
                                // The listener argument is not type-checked here; whatever value
                                // is passed goes to listeners_.remove().
                                if (argc < 2 || !JSValueIsString(context, argv[0]))
                                    return NativeFunction::throwTypeError(
                                        context, exception,
                                        "host.removeEventListener(eventName, listener) takes a string and a function");
                                listeners_.remove(context, JsString::valueToUtf8(context, argv[0]), argv[1]);
                                return nullptr;
                            });
    // Scripts can neither reassign, delete nor enumerate `host`.
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), JsString("host").get(), host,
                        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete | kJSPropertyAttributeDontEnum,
                        nullptr);
}

void JsEngine::installHostContext(std::shared_ptr<HostContext> hostContext)
{
    hostContext_ = std::move(hostContext);
    // The runtime keeps the host context alive in hostContext_, and the bridge builds the scripts'
    // modules object from it.
    JSObjectRef modules = bridge_->makeModulesObject(hostContext_);
    // Defined afresh: the property is read-only for scripts.
    JSObjectDeleteProperty(context_, hostObject_.object(), JsString("modules").get(), nullptr);
    JSObjectSetProperty(context_, hostObject_.object(), JsString("modules").get(), modules,
                        kJSPropertyAttributeReadOnly, nullptr);
}

ScriptResult JsEngine::evaluate(const std::string& source, const std::string& sourceURL, bool convertValue)
{
    ScriptResult result;
    JsString script(source);
    JsString url(sourceURL);
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(context_, script.get(), nullptr, url.get(), 1, &exception);
    if (exception) {
        result.error = JsException::describe(context_, exception);
        return result;
    }
    // Without convertValue the result is empty but counts as success.
    if (!convertValue) return result;
    try {
        result.value = converter().toNative(value);
    } catch (const ValueConversionException&) {
        // The completion value is a convenience; a script whose value cannot be converted
        // still ran successfully.
    }
    return result;
}

bool JsEngine::runApplication(const std::string& appKey, const std::optional<Dictionary>& launchOptions)
{
    auto found = applications_.find(appKey);
    if (found == applications_.end()) {
        sink_(ConsoleLevel::Error, "No application is registered under the key \"" + appKey +
                                       "\": the bundle must call host.register(\"" + appKey + "\", start)");
        return false;
    }
    ProtectedValue start = found->second;
    // start receives one plain object, { launchOptions }. That property is null when no options
    // were given, or when converting them failed; the failure is logged and start still runs.
    JSObjectRef argument = JSObjectMake(context_, nullptr, nullptr);
    JSValueRef options = JSValueMakeNull(context_);
    if (launchOptions) {
        try {
            options = converter().toJs(NativeValue(*launchOptions));
        } catch (const ValueConversionException& failure) {
            sink_(ConsoleLevel::Error,
                  "The launch options of \"" + appKey + "\" cannot be passed on: " + failure.message());
        }
    }
    JSObjectSetProperty(context_, argument, JsString("launchOptions").get(), options, kJSPropertyAttributeNone,
                        nullptr);
    JSValueRef exception = nullptr;
    JSValueRef argumentValue = argument;
    JSObjectCallAsFunction(context_, start.object(), nullptr, 1, &argumentValue, &exception);
    if (exception) {
        reportException(exception);
        return false;
    }
    return true;
}

void JsEngine::emitEvent(const std::string& name, const NativeValue& payload)
{
    // The listeners are copied before any is called, so a listener that adds or removes listeners
    // only changes later emits.
    const std::vector<ProtectedValue> listeners = listeners_.listenersOf(name);
    // With no listeners the payload is not even converted.
    if (listeners.empty()) return;
    JSValueRef value = nullptr;
    try {
        value = converter().toJs(payload);
    } catch (const ValueConversionException& failure) {
        sink_(ConsoleLevel::Error,
              "The payload of the event \"" + name + "\" cannot be passed on: " + failure.message());
        return;
    }
    // Every listener receives the same converted JavaScript value, so a change one listener makes
    // to it is seen by the listeners after it. A throwing listener is reported and the rest still
    // run.
    for (const auto& listener : listeners) {
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(context_, listener.object(), nullptr, 1, &value, &exception);
        if (exception) reportException(exception);
    }
}

void JsEngine::reportError(const std::string& text) { sink_(ConsoleLevel::Error, text); }

void JsEngine::reportException(JSValueRef exception, const std::string& prefix)
{
    // A null exception is logged as "unknown error" after the prefix.
    sink_(ConsoleLevel::Error, prefix + (exception ? JsException::describe(context_, exception) : "unknown error"));
}

} // namespace platform::jsruntime
