#pragma once

#include "jsruntime/ObjectShape.h"
#include "modulehost/NativeValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace platform::jsruntime {

// Converts between JavaScript values and native values on the engine thread.
//
// JavaScript to native (the raw conversion of arguments):
// - undefined and null become none at the top level; inside an array they become the null
//   object; as an object property undefined gives no entry and null gives the null object;
// - booleans, numbers (always double, NaN and the infinities included) and strings map over;
// - arrays become lists, functions callables, every other object a dictionary with one entry
//   per property name the engine lists for it;
// - a cycle, nesting deeper than the limit, more values than the limit, or a symbol fail
//   with ValueConversionException; so does JavaScript code throwing while a value is read.
//
// Native to JavaScript (results and event payloads): none is undefined, the null object is
// null, lists are arrays, dictionaries plain objects, records their dictionary form, and
// callables functions that invoke them.
class ValueConverter {
public:
    struct Limits {
        std::size_t maxDepth = 256;
        std::size_t maxValues = std::size_t{1} << 24;
    };
    // Makes the callable for a JavaScript function; without one, callables carry only the
    // function's name.
    using CallableFactory = std::function<modulehost::Callable(JSContextRef, JSObjectRef function)>;

    explicit ValueConverter(JSContextRef context, CallableFactory callableFactory = {});
    ValueConverter(JSContextRef context, CallableFactory callableFactory, Limits limits);

    modulehost::NativeValue toNative(JSValueRef value);
    JSValueRef toJs(const modulehost::NativeValue& value);

private:
    modulehost::NativeValue convert(JSValueRef value, std::size_t depth);
    modulehost::NativeValue convertObject(JSObjectRef object, std::size_t depth);
    modulehost::List convertArray(JSObjectRef array, std::size_t depth);
    modulehost::Dictionary convertDictionary(JSObjectRef object, const std::vector<JSStringRef>& names,
                                             std::size_t depth);
    modulehost::Callable convertFunction(JSObjectRef function);
    void count(std::size_t values);

    JSValueRef toJs(const modulehost::NativeValue& value, std::size_t depth);

    JSContextRef context_;
    CallableFactory callableFactory_;
    Limits limits_;
    ObjectShape shape_;
    std::size_t converted_ = 0;
    std::vector<JSObjectRef> path_;
};

} // namespace platform::jsruntime
