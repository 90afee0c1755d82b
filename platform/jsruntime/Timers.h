#pragma once

#include "jsruntime/EventLoop.h"
#include "jsruntime/ProtectedValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace platform::jsruntime {

// setTimeout / clearTimeout / setInterval / clearInterval on top of the event loop.
// Callbacks and their extra arguments stay protected until the timer fires for the last
// time or is cleared.
class Timers {
public:
    using ExceptionReporter = std::function<void(JSContextRef, JSValueRef exception)>;

    Timers(EventLoop& loop, ExceptionReporter reportException);
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    void install(JSContextRef context);
    // Cancels every timer and lets go of its values.
    void clear();

private:
    struct Entry {
        ProtectedValue callback;
        std::vector<ProtectedValue> arguments;
        bool repeating = false;
    };

    JSValueRef schedule(JSContextRef context, size_t argc, const JSValueRef argv[], JSValueRef* exception,
                        bool repeating);
    JSValueRef cancel(JSContextRef context, size_t argc, const JSValueRef argv[]);
    void fire(JSContextRef context, EventLoop::TimerId id);

    EventLoop& loop_;
    ExceptionReporter reportException_;
    std::unordered_map<EventLoop::TimerId, Entry> entries_;
};

} // namespace platform::jsruntime
