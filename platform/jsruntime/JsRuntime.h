#pragma once

#include "jsruntime/Console.h"
#include "jsruntime/EventLoop.h"
#include "jsruntime/ScriptResult.h"
#include "modulehost/HostContext.h"
#include "modulehost/NativeValue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace platform::jsruntime {

class JsEngine;
class JsRuntime;
class ListenerCounts;

struct JsRuntimeOptions {
    // Console output and error reports; by default log/info to stdout, warn/error to stderr.
    ConsoleSink consoleSink;
    // Runs on the JavaScript thread once the globals are installed, before anything posted
    // to the runtime; the place to create the host context and install it.
    std::function<void(JsRuntime&)> onInitialised;
};

// A JavaScript runtime on its own thread. Every public operation may be called from any
// thread: from other threads it is queued for the JavaScript thread (in call order), on
// the JavaScript thread it runs at once.
//
// JavaScript sees: console.log/info/debug/warn/error, setTimeout/clearTimeout,
// setInterval/clearInterval, queueMicrotask, and `host`:
// - host.modules.<Module>.<function>(...args) returns a promise; a failed call rejects with
//   an Error whose `message` and `code` are set;
// - host.register(appKey, start): start({ launchOptions }) runs for runApplication(appKey);
// - host.addEventListener(name, listener) / host.removeEventListener(name, listener).
// An exception or a promise rejection that nothing catches is reported on the error stream;
// the runtime goes on.
class JsRuntime {
public:
    explicit JsRuntime(JsRuntimeOptions options = {});
    // Stops after the task in progress: queued tasks are dropped, timers cancelled, pending
    // promises let go of, and the context released on the JavaScript thread, which is joined
    // (or, when the runtime is destroyed on that thread itself, finishes on its own).
    ~JsRuntime();
    JsRuntime(const JsRuntime&) = delete;
    JsRuntime& operator=(const JsRuntime&) = delete;

    // An exception reports "<sourceURL>:<line>:<column>: <message>" on the error stream.
    void evaluateScript(std::string source, std::string sourceURL);
    ScriptResult evaluateScriptAndWait(std::string source, std::string sourceURL);
    // Reads the file on the calling thread; false (and a report on the error stream) when it
    // cannot be read. The file's path is the source URL.
    bool evaluateScriptFile(const std::string& path);

    // Calls the start function registered under appKey with { launchOptions } (an object, or
    // null when there are none). An unknown key is reported on the error stream.
    void runApplication(std::string appKey, std::optional<modulehost::Dictionary> launchOptions = std::nullopt);

    // Builds host.modules from the context's registered modules and routes the modules' events
    // to the listeners. The runtime keeps the context until another is installed or it stops.
    void installHostContext(std::shared_ptr<modulehost::HostContext> hostContext);

    // Delivers the payload to every listener of the event; returns whether any was registered
    // when the event was emitted.
    bool emitEvent(std::string name, modulehost::NativeValue payload);

    // Queued or running tasks, timers, or native calls whose promise is not yet settled.
    bool hasPendingWork() const;
    // Block until there is no pending work. Not to be called on the JavaScript thread.
    void waitUntilIdle() const;
    bool waitUntilIdleFor(std::chrono::milliseconds timeout) const;
    // Called on the JavaScript thread whenever the runtime runs out of work.
    void setIdleHandler(std::function<void()> handler);

    bool isJavaScriptThread() const;

private:
    void perform(std::function<void(JsEngine&)> work);
    void reportError(const std::string& text) const;

    JsRuntimeOptions options_;
    std::shared_ptr<EventLoop> loop_;
    // Owned by the JavaScript thread; locked only there.
    std::weak_ptr<JsEngine> engine_;
    std::shared_ptr<ListenerCounts> listenerCounts_;
    std::thread thread_;
};

} // namespace platform::jsruntime
