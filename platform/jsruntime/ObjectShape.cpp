/*
 * Inspects objects through a helper function compiled from script, so proxy traps and revoked
 * proxies throw ordinary, catchable exceptions. inspect compiles the helper on first use and keeps
 * it protected in helper_. It calls the helper and then reads either the array flag or the
 * returned list of names. Result owns the name strings and releases them on destruction. Its move
 * operations empty the source so nothing is released twice.
 */
#include "jsruntime/ObjectShape.h"

#include "jsruntime/JsString.h"

#include <utility>

namespace platform::jsruntime {
namespace {

// Returns true for arrays and otherwise an array of the names for-in visits, which includes
// enumerable inherited string keys.
constexpr const char* kHelperBody = R"JS(
  if (Array.isArray(object)) return true;
  const names = [];
  for (const name in object) names[names.length] = name;
  return names;
)JS";

} // namespace

ObjectShape::Result::Result(Result&& other) noexcept
    : isArray(other.isArray), names(std::move(other.names)), exception(other.exception)
{
    // Clearing the moved-from vector keeps its destructor from releasing strings that now belong
    // to this result.
    other.names.clear();
}

ObjectShape::Result& ObjectShape::Result::operator=(Result&& other) noexcept
{
    if (this != &other) {
        // The strings this result already holds are released before it takes over the other's.
        for (JSStringRef name : names) JSStringRelease(name);
        isArray = other.isArray;
        names = std::move(other.names);
        other.names.clear();
        exception = other.exception;
    }
    return *this;
}

ObjectShape::Result::~Result()
{
    for (JSStringRef name : names) JSStringRelease(name);
}

ObjectShape::ObjectShape(JSContextRef context) : context_(context) {}

ObjectShape::Result ObjectShape::inspect(JSObjectRef object)
{
    Result result;
    if (!helper_) {
        JsString parameter("object");
        JSStringRef parameters[] = {parameter.get()};
        JSObjectRef helper = JSObjectMakeFunction(context_, nullptr, 1, parameters, JsString(kHelperBody).get(),
                                                  nullptr, 1, &result.exception);
        // If the helper fails to compile, result.exception holds the syntax error. The next
        // inspect tries to compile it again.
        if (!helper) return result;
        helper_ = ProtectedValue(context_, helper);
    }
    JSValueRef argument = object;
    JSValueRef answer = JSObjectCallAsFunction(context_, helper_.object(), nullptr, 1, &argument, &result.exception);
    if (result.exception || !answer) return result;
    // Only the array case returns a boolean, so any boolean means array.
    if (JSValueIsBoolean(context_, answer)) {
        result.isArray = true;
        return result;
    }
    JSObjectRef list = JSValueToObject(context_, answer, &result.exception);
    if (!list) return result;
    JSValueRef lengthValue = JSObjectGetProperty(context_, list, JsString("length").get(), &result.exception);
    const double length = lengthValue ? JSValueToNumber(context_, lengthValue, &result.exception) : 0;
    // Reading stops at the first exception. The names collected so far remain in the result next
    // to the exception.
    for (unsigned i = 0; !result.exception && i < length; ++i) {
        JSValueRef name = JSObjectGetPropertyAtIndex(context_, list, i, &result.exception);
        if (JSStringRef string = name ? JSValueToStringCopy(context_, name, &result.exception) : nullptr)
            result.names.push_back(string);
    }
    return result;
}

} // namespace platform::jsruntime
