/*
 * Wraps C++ callables as JavaScript function objects. make stores a heap-allocated Body as the
 * private data of an object of one shared class. The engine then calls callBody whenever the
 * object is invoked and finalizeBody when it is collected. The new object gets the ordinary
 * Function prototype and a name. makeError constructs errors through the global constructors, and
 * throwError and throwTypeError use it to set a native function's exception out-parameter.
 */
#include "jsruntime/NativeFunction.h"

#include "jsruntime/JsString.h"

#include <exception>
#include <memory>
#include <string>

namespace platform::jsruntime {
namespace {

JSValueRef callBody(JSContextRef context, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                    const JSValueRef arguments[], JSValueRef* exception)
{
    auto* body = static_cast<NativeFunction::Body*>(JSObjectGetPrivate(function));
    // An object with no body, or with an empty std::function, behaves as a no-op returning
    // undefined.
    if (!body || !*body) return JSValueMakeUndefined(context);
    try {
        JSValueRef result = (*body)(context, thisObject, argumentCount, arguments, exception);
        // Bodies may return null to mean undefined, because the engine expects a value from every
        // call.
        return result ? result : JSValueMakeUndefined(context);
    } catch (const std::exception& error) {
        // Turns a C++ exception into a thrown Error with the exception's what() text, so it never
        // unwinds through the engine's C frames.
        return NativeFunction::throwError(context, exception, error.what());
    } catch (...) {
        return NativeFunction::throwError(context, exception, "native function failed");
    }
}

// Runs when the function object is collected, freeing the Body that make allocated.
void finalizeBody(JSObjectRef function) { delete static_cast<NativeFunction::Body*>(JSObjectGetPrivate(function)); }

JSClassRef functionClass()
{
    // One class for the whole process; classes are not tied to a context.
    static JSClassRef const cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.callAsFunction = callBody;
        definition.finalize = finalizeBody;
        return JSClassCreate(&definition);
    }();
    return cls;
}

} // namespace

JSValueRef NativeFunction::makeError(JSContextRef context, std::string_view constructorName, std::string_view message)
{
    JSObjectRef global = JSContextGetGlobalObject(context);
    JsString ctorName(constructorName);
    JSValueRef ctor = JSObjectGetProperty(context, global, ctorName.get(), nullptr);
    JSValueRef argument = JSValueMakeString(context, JsString(message).get());
    if (ctor && JSValueIsObject(context, ctor)) {
        JSObjectRef ctorObject = JSValueToObject(context, ctor, nullptr);
        if (JSObjectRef error = JSObjectCallAsConstructor(context, ctorObject, 1, &argument, nullptr)) return error;
    }
    // Used when the global constructor is missing, is not an object, or fails to construct. This
    // still yields a plain Error.
    return JSObjectMakeError(context, 1, &argument, nullptr);
}

JSObjectRef NativeFunction::make(JSContextRef context, std::string_view name, Body body)
{
    auto owned = std::make_unique<Body>(std::move(body));
    // The unique_ptr guards the Body until the object exists. After that the object owns it
    // through its private data, and finalizeBody deletes it.
    JSObjectRef function = JSObjectMake(context, functionClass(), owned.get());
    owned.release();

    // Give it the ordinary function prototype so call/apply/bind work, and a name.
    JSObjectRef global = JSContextGetGlobalObject(context);
    // The global Function is looked up at call time, so a script that has replaced it changes
    // which prototype later functions get.
    JSValueRef functionCtor = JSObjectGetProperty(context, global, JsString("Function").get(), nullptr);
    if (functionCtor && JSValueIsObject(context, functionCtor)) {
        JSValueRef prototype = JSObjectGetProperty(context, JSValueToObject(context, functionCtor, nullptr),
                                                   JsString("prototype").get(), nullptr);
        if (prototype) JSObjectSetPrototype(context, function, prototype);
    }
    // The name is read-only and non-enumerable, like the name of a built-in function.
    JSObjectSetProperty(context, function, JsString("name").get(), JSValueMakeString(context, JsString(name).get()),
                        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    return function;
}

void NativeFunction::install(JSContextRef context, JSObjectRef object, std::string_view name, Body body)
{
    JSObjectRef function = make(context, name, std::move(body));
    // Non-enumerable, so installed globals such as setTimeout do not show up in for-in loops.
    JSObjectSetProperty(context, object, JsString(name).get(), function, kJSPropertyAttributeDontEnum, nullptr);
}

JSValueRef NativeFunction::throwError(JSContextRef context, JSValueRef* exception, std::string_view message)
{
    // The error is built only when the caller passed an exception slot. Otherwise only undefined
    // is returned.
    if (exception) *exception = makeError(context, "Error", message);
    return JSValueMakeUndefined(context);
}

JSValueRef NativeFunction::throwTypeError(JSContextRef context, JSValueRef* exception, std::string_view message)
{
    if (exception) *exception = makeError(context, "TypeError", message);
    return JSValueMakeUndefined(context);
}

} // namespace platform::jsruntime
