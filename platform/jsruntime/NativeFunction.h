#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <string_view>

namespace platform::jsruntime {

// JavaScript function objects whose body is a C++ callable. The callable is owned by the
// function object and destroyed when the engine collects it (or when the context goes).
// A C++ exception escaping the body becomes a JavaScript Error thrown to the caller.
class NativeFunction {
public:
    using Body = std::function<JSValueRef(JSContextRef context, JSObjectRef thisObject, size_t argumentCount,
                                          const JSValueRef arguments[], JSValueRef* exception)>;

    static JSObjectRef make(JSContextRef context, std::string_view name, Body body);
    // Sets `object[name]` to a new native function.
    static void install(JSContextRef context, JSObjectRef object, std::string_view name, Body body);

    // `new <constructorName>(message)` of the global constructor (Error, TypeError, ...).
    static JSValueRef makeError(JSContextRef context, std::string_view constructorName, std::string_view message);
    static JSValueRef throwError(JSContextRef context, JSValueRef* exception, std::string_view message);
    static JSValueRef throwTypeError(JSContextRef context, JSValueRef* exception, std::string_view message);
};

} // namespace platform::jsruntime
