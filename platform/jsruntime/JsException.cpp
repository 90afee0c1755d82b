/*
 * Turns values thrown by JavaScript into text. message() gives an Error's string conversion,
 * followed by its string `code` when it has one, and the formatted value for anything else.
 * describe() puts a location taken from the error's sourceURL, line and column properties in front
 * of that message and appends the stack. Property reads here ignore exceptions and give empty text
 * for values that are neither strings nor numbers.
 */
#include "jsruntime/JsException.h"

#include "jsruntime/JsString.h"
#include "jsruntime/ValueFormatter.h"

namespace platform::jsruntime {
namespace {

// A number is converted to text, so a line of 12 gives "12". A missing, undefined, null or other
// value gives empty text, which callers treat as absent.
std::string stringProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    JSValueRef value = JSObjectGetProperty(context, object, JsString(name).get(), nullptr);
    if (!value || JSValueIsUndefined(context, value) || JSValueIsNull(context, value)) return {};
    if (!JSValueIsString(context, value) && !JSValueIsNumber(context, value)) return {};
    return JsString::valueToUtf8(context, value);
}

bool isError(JSContextRef context, JSValueRef value)
{
    // Looks up the global Error at call time, so the check follows whatever the global `Error`
    // currently holds.
    if (!JSValueIsObject(context, value)) return false;
    JSObjectRef global = JSContextGetGlobalObject(context);
    JSValueRef errorCtor = JSObjectGetProperty(context, global, JsString("Error").get(), nullptr);
    if (!errorCtor || !JSValueIsObject(context, errorCtor)) return false;
    return JSValueIsInstanceOfConstructor(context, value, JSValueToObject(context, errorCtor, nullptr), nullptr);
}

} // namespace

std::string JsException::message(JSContextRef context, JSValueRef exception)
{
    if (!exception) return "unknown error";
    if (!isError(context, exception)) return ValueFormatter::format(context, exception);
    std::string text = JsString::valueToUtf8(context, exception);
    JSValueRef code =
        JSObjectGetProperty(context, JSValueToObject(context, exception, nullptr), JsString("code").get(), nullptr);
    // For example, an Error "missing" with code "ENOENT" gives "Error: missing (code ENOENT)". A
    // non-string code is left out.
    if (code && JSValueIsString(context, code)) text += " (code " + JsString::valueToUtf8(context, code) + ")";
    return text;
}

std::string JsException::describe(JSContextRef context, JSValueRef exception)
{
    std::string text = message(context, exception);
    if (!exception || !JSValueIsObject(context, exception)) return text;
    JSObjectRef object = JSValueToObject(context, exception, nullptr);
    const std::string sourceURL = stringProperty(context, object, "sourceURL");
    const std::string line = stringProperty(context, object, "line");
    const std::string column = stringProperty(context, object, "column");
    if (!line.empty()) {
        std::string where = sourceURL.empty() ? std::string("<anonymous>") : sourceURL;
        where += ":" + line;
        if (!column.empty()) where += ":" + column;
        text = where + ": " + text;
    }
    const std::string stack = stringProperty(context, object, "stack");
    if (!stack.empty()) text += "\n" + stack;
    return text;
}

} // namespace platform::jsruntime
