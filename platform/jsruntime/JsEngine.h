#pragma once

#include "jsruntime/Console.h"
#include "jsruntime/EventListeners.h"
#include "jsruntime/EventLoop.h"
#include "jsruntime/ModuleBridge.h"
#include "jsruntime/ProtectedValue.h"
#include "jsruntime/ScriptResult.h"
#include "jsruntime/Timers.h"
#include "jsruntime/ValueConverter.h"
#include "modulehost/HostContext.h"
#include "modulehost/NativeValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::jsruntime {

// Everything that touches the engine: the global context and its globals (console, timers,
// queueMicrotask, host). Created, used and destroyed on the runtime's JavaScript thread only.
class JsEngine : public std::enable_shared_from_this<JsEngine> {
public:
    JsEngine(std::shared_ptr<EventLoop> loop, ConsoleSink sink);
    ~JsEngine();
    JsEngine(const JsEngine&) = delete;
    JsEngine& operator=(const JsEngine&) = delete;

    // Installs the globals; called once right after construction.
    void initialise();

    // The completion value is converted only when asked for.
    ScriptResult evaluate(const std::string& source, const std::string& sourceURL, bool convertValue);
    bool runApplication(const std::string& appKey, const std::optional<modulehost::Dictionary>& launchOptions);
    void installHostContext(std::shared_ptr<modulehost::HostContext> hostContext);
    void emitEvent(const std::string& name, const modulehost::NativeValue& payload);
    const std::shared_ptr<ListenerCounts>& listenerCounts() const { return listeners_.counts(); }

    void reportException(JSValueRef exception, const std::string& prefix = "Uncaught ");
    void reportError(const std::string& text);
    JSGlobalContextRef context() const { return context_; }
    ValueConverter converter();

private:
    void installHost();
    void installQueueMicrotask();
    void installRejectionReporter();
    modulehost::Callable makeCallable(JSObjectRef function);

    std::shared_ptr<EventLoop> loop_;
    ConsoleSink sink_;
    JSContextGroupRef group_ = nullptr;
    JSGlobalContextRef context_ = nullptr;
    Timers timers_;
    EventListeners listeners_;
    std::shared_ptr<ModuleBridge> bridge_;
    std::map<std::string, ProtectedValue> applications_;
    ProtectedValue hostObject_;
    std::shared_ptr<modulehost::HostContext> hostContext_;
};

} // namespace platform::jsruntime
