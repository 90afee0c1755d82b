/*
 * Renders a JavaScript value as console text: primitives directly, numbers, symbols and BigInts
 * through the global String function, functions by name, errors with their stack, and arrays and
 * plain objects recursively. A Formatter lives for one top-level call, and its path_ holds the
 * containers being printed so that a repeat among them prints as [Circular]. Recursion stops at
 * kMaxDepth, each container shows at most kMaxEntries entries, and reads that throw are shown as
 * undefined or a placeholder instead of propagating.
 */
#include "jsruntime/ValueFormatter.h"

#include "jsruntime/JsString.h"
#include "jsruntime/ObjectShape.h"

#include <algorithm>
#include <vector>

namespace platform::jsruntime {
namespace {

// Example: { a: { b: { c: {} } } } prints as { a: { b: { c: [Object] } } }, because the innermost
// object is reached at depth 3.
constexpr int kMaxDepth = 3;
// Example: a 150-element array prints its first 100 elements followed by ", ... 50 more items".
constexpr unsigned kMaxEntries = 100;

class Formatter {
public:
    explicit Formatter(JSContextRef context) : context_(context), shape_(context) {}

    std::string format(JSValueRef value, int depth, bool topLevel)
    {
        switch (JSValueGetType(context_, value)) {
        case kJSTypeUndefined:
            return "undefined";
        case kJSTypeNull:
            return "null";
        case kJSTypeBoolean:
            return JSValueToBoolean(context_, value) ? "true" : "false";
        case kJSTypeNumber:
            // Going through String makes numbers read as JavaScript prints them, for example
            // 1e+21.
            return callGlobal("String", value);
        case kJSTypeString: {
            std::string text = JsString::valueToUtf8(context_, value);
            return topLevel ? text : quote(text);
        }
        case kJSTypeSymbol:
            return callGlobal("String", value);
        case kJSTypeBigInt:
            // The n suffix keeps a BigInt apart from a number with the same digits.
            return callGlobal("String", value) + "n";
        case kJSTypeObject:
            return formatObject(JSValueToObject(context_, value, nullptr), depth);
        }
        // Reached only if the engine reports a type not listed above.
        return "?";
    }

private:
    static std::string quote(const std::string& text)
    {
        std::string out = "'";
        for (char c : text) {
            // Only the single quote, the backslash and the newline are escaped; other control
            // characters pass through. Example: it's becomes 'it\'s'.
            if (c == '\'' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "'";
    }

    std::string callGlobal(const char* name, JSValueRef argument)
    {
        // The global is looked up on every call, so script that replaced String changes the
        // output; a missing, non-object or throwing function yields ?.
        JSObjectRef global = JSContextGetGlobalObject(context_);
        JSValueRef function = JSObjectGetProperty(context_, global, JsString(name).get(), nullptr);
        if (!function || !JSValueIsObject(context_, function)) return "?";
        JSValueRef result = JSObjectCallAsFunction(context_, JSValueToObject(context_, function, nullptr), nullptr, 1,
                                                   &argument, nullptr);
        return result ? JsString::valueToUtf8(context_, result) : "?";
    }

    bool isInstanceOf(JSObjectRef object, const char* constructorName)
    {
        JSObjectRef global = JSContextGetGlobalObject(context_);
        JSValueRef ctor = JSObjectGetProperty(context_, global, JsString(constructorName).get(), nullptr);
        if (!ctor || !JSValueIsObject(context_, ctor)) return false;
        // A missing constructor or an exception from the check counts as not an instance.
        return JSValueIsInstanceOfConstructor(context_, object, JSValueToObject(context_, ctor, nullptr), nullptr);
    }

    JSValueRef property(JSObjectRef object, JSStringRef name)
    {
        JSValueRef exception = nullptr;
        JSValueRef value = JSObjectGetProperty(context_, object, name, &exception);
        // Getter exceptions and null results become undefined, so one bad property cannot stop the
        // whole rendering.
        return exception || !value ? JSValueMakeUndefined(context_) : value;
    }

    std::string formatObject(JSObjectRef object, int depth)
    {
        if (!object) return "?";
        if (JSObjectIsFunction(context_, object)) {
            std::string name;
            JSValueRef nameValue = property(object, JsString("name").get());
            if (JSValueIsString(context_, nameValue)) name = JsString::valueToUtf8(context_, nameValue);
            return name.empty() ? "[Function (anonymous)]" : "[Function: " + name + "]";
        }
        // Errors are tested before the cycle and depth checks and are never recursed into, so they
        // print in full at any depth: their string form, then a non-empty stack on a new line.
        if (isInstanceOf(object, "Error")) {
            JSValueRef stack = property(object, JsString("stack").get());
            std::string text = JsString::valueToUtf8(context_, object);
            if (JSValueIsString(context_, stack)) {
                std::string stackText = JsString::valueToUtf8(context_, stack);
                if (!stackText.empty()) text += "\n" + stackText;
            }
            return text;
        }
        // Only ancestors count as circular; an object seen twice as siblings is printed twice.
        if (std::find(path_.begin(), path_.end(), object) != path_.end()) return "[Circular]";
        ObjectShape::Result shape = shape_.inspect(object);
        if (shape.exception) return "[Object that cannot be inspected]";
        // The depth cut comes after inspection, so an object that cannot be inspected is reported
        // as such even at the cut-off.
        if (depth >= kMaxDepth) return shape.isArray ? "[Array]" : "[Object]";

        path_.push_back(object);
        std::string text = shape.isArray ? formatArray(object, depth) : formatPlainObject(object, shape.names, depth);
        path_.pop_back();
        return text;
    }

    std::string formatArray(JSObjectRef array, int depth)
    {
        const double length = JSValueToNumber(context_, property(array, JsString("length").get()), nullptr);
        // NaN, negative and zero lengths all give no elements, and a fractional length is
        // truncated.
        const auto count = length > 0 ? static_cast<unsigned long>(length) : 0UL;
        std::string text = "[";
        for (unsigned long i = 0; i < std::min<unsigned long>(count, kMaxEntries); ++i) {
            JSValueRef exception = nullptr;
            JSValueRef element = JSObjectGetPropertyAtIndex(context_, array, static_cast<unsigned>(i), &exception);
            text +=
                (i == 0 ? " " : ", ") + format(exception ? JSValueMakeUndefined(context_) : element, depth + 1, false);
        }
        if (count > kMaxEntries) text += ", ... " + std::to_string(count - kMaxEntries) + " more items";
        // An empty array prints as [], a non-empty one with inner spaces, as [ 1, 2 ].
        return text + (count > 0 ? " ]" : "]");
    }

    std::string formatPlainObject(JSObjectRef object, const std::vector<JSStringRef>& names, int depth)
    {
        const size_t count = names.size();
        std::string text = "{";
        for (size_t i = 0; i < std::min<size_t>(count, kMaxEntries); ++i) {
            // Property names are printed raw, without quoting.
            text += (i == 0 ? " " : ", ") + JsString::toUtf8(names[i]) + ": " +
                    format(property(object, names[i]), depth + 1, false);
        }
        if (count > kMaxEntries) text += ", ... " + std::to_string(count - kMaxEntries) + " more properties";
        return text + (count > 0 ? " }" : "}");
    }

    JSContextRef context_;
    ObjectShape shape_;
    std::vector<JSObjectRef> path_;
};

} // namespace

std::string ValueFormatter::format(JSContextRef context, JSValueRef value)
{
    // A null reference prints as undefined; each call builds a new Formatter, so path_ starts
    // empty.
    if (!value) return "undefined";
    return Formatter(context).format(value, 0, true);
}

} // namespace platform::jsruntime
