#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace platform::jsruntime {

// Text forms of values thrown by JavaScript code.
class JsException {
public:
    // "<sourceURL>:<line>:<column>: <Name>: <message>" followed by the stack when the engine
    // recorded one; a thrown non-Error value is shown by its text form.
    static std::string describe(JSContextRef context, JSValueRef exception);
    // Just the message ("Name: message" for errors).
    static std::string message(JSContextRef context, JSValueRef exception);
};

} // namespace platform::jsruntime
