/*
 * Turns JavaScript values into NativeValue trees and back, one engine context per converter.
 * toNative walks a value through convert, which dispatches on the engine type and hands objects to
 * convertObject, which uses ObjectShape to split them into arrays, functions and plain objects.
 * Two pieces of state span one walk: converted_ counts every value produced against
 * Limits::maxValues, and path_ holds the objects being converted so that a repeat among them is
 * reported as a cycle. toJs walks the other way with only a depth limit, building arrays, plain
 * objects and native-backed functions.
 */
#include "jsruntime/ValueConverter.h"

#include "jsruntime/JsString.h"
#include "jsruntime/NativeFunction.h"
#include "jsruntime/ValueConversionException.h"
#include "modulehost/Record.h"

#include <algorithm>
#include <string>
#include <variant>

namespace platform::jsruntime {

using modulehost::Callable;
using modulehost::Dictionary;
using modulehost::List;
using modulehost::NativeValue;
using modulehost::NullObject;

// Delegates with default Limits: depth 256 and 2^24 values.
ValueConverter::ValueConverter(JSContextRef context, CallableFactory callableFactory)
    : ValueConverter(context, std::move(callableFactory), Limits())
{
}

ValueConverter::ValueConverter(JSContextRef context, CallableFactory callableFactory, Limits limits)
    : context_(context), callableFactory_(std::move(callableFactory)), limits_(limits), shape_(context)
{
}

NativeValue ValueConverter::toNative(JSValueRef value)
{
    // Reset on every call because a throw mid-walk skips convertObject's pop, and because the
    // value budget applies to one top-level value, not to the converter's lifetime.
    converted_ = 0;
    path_.clear();
    return convert(value, 0);
}

void ValueConverter::count(std::size_t values)
{
    // The first test keeps maxValues - values from wrapping below zero. Example with the default
    // 16777216: converted_ 16777200 and values 20 give 16777196 < 16777200, so it throws and
    // nothing is added.
    if (values > limits_.maxValues || converted_ > limits_.maxValues - values)
        throw ValueConversionException("The value holds more than " + std::to_string(limits_.maxValues) +
                                       " values and cannot be passed to native code");
    converted_ += values;
}

NativeValue ValueConverter::convert(JSValueRef value, std::size_t depth)
{
    // Every value is counted, including undefined, null and each container itself, before its
    // children.
    count(1);
    switch (JSValueGetType(context_, value)) {
    case kJSTypeUndefined:
    case kJSTypeNull:
        return {};
    case kJSTypeBoolean:
        return JSValueToBoolean(context_, value);
    case kJSTypeNumber:
        // The value is already a number, so no exception slot is needed; NaN and the infinities
        // pass through unchanged.
        return JSValueToNumber(context_, value, nullptr);
    case kJSTypeString:
        return JsString::valueToUtf8(context_, value);
    case kJSTypeSymbol:
        throw ValueConversionException("A symbol cannot be passed to native code");
    case kJSTypeBigInt:
        throw ValueConversionException("A BigInt cannot be passed to native code");
    case kJSTypeObject:
        return convertObject(JSValueToObject(context_, value, nullptr), depth);
    }
    // Reached only if the engine reports a type not listed above.
    throw ValueConversionException("A value of an unknown kind cannot be passed to native code");
}

NativeValue ValueConverter::convertObject(JSObjectRef object, std::size_t depth)
{
    if (!object) throw ValueConversionException("An object could not be read");
    // Functions are taken before the cycle and depth checks and never enter path_, so they add no
    // nesting level.
    if (JSObjectIsFunction(context_, object)) return convertFunction(object);
    // Only ancestors are in path_, so the same object appearing twice as siblings is converted
    // twice rather than reported as a cycle.
    if (std::find(path_.begin(), path_.end(), object) != path_.end())
        throw ValueConversionException("The value contains a cycle and cannot be passed to native code");
    // The top-level object has depth 0, so with maxDepth 256 an object inside 256 enclosing
    // containers is refused.
    if (depth >= limits_.maxDepth)
        throw ValueConversionException("The value is nested more than " + std::to_string(limits_.maxDepth) +
                                       " levels deep and cannot be passed to native code");

    ObjectShape::Result shape = shape_.inspect(object);
    if (shape.exception) throw ValueConversionException("Reading the properties of an object failed", shape.exception);
    path_.push_back(object);
    NativeValue result = shape.isArray ? NativeValue(convertArray(object, depth + 1))
                                       : NativeValue(convertDictionary(object, shape.names, depth + 1));
    path_.pop_back();
    return result;
}

List ValueConverter::convertArray(JSObjectRef array, std::size_t depth)
{
    JSValueRef exception = nullptr;
    JSValueRef lengthValue = JSObjectGetProperty(context_, array, JsString("length").get(), &exception);
    if (exception) throw ValueConversionException("Reading the length of an array failed", exception);
    const double length = JSValueToNumber(context_, lengthValue, &exception);
    // !(length >= 0) also catches NaN; 4294967295 is the largest array length JavaScript allows.
    if (exception || !(length >= 0) || length > 4294967295.0)
        throw ValueConversionException("An array has an invalid length", exception);
    const auto size = static_cast<std::size_t>(length);
    // Checked before reading, so a huge sparse array is refused without allocating.
    if (size > limits_.maxValues - converted_) count(size);

    List list;
    // The reserve is bounded by the remaining value budget thanks to the check above; the elements
    // themselves are counted one by one as they are read.
    list.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        JSValueRef element = JSObjectGetPropertyAtIndex(context_, array, static_cast<unsigned>(i), &exception);
        if (exception)
            throw ValueConversionException("Reading element " + std::to_string(i) + " of an array failed", exception);
        // Holes read as undefined, so they, undefined and null all become the null object and
        // positions are kept; they bypass convert, which would give none, so they are counted
        // here.
        if (JSValueIsUndefined(context_, element) || JSValueIsNull(context_, element)) {
            count(1);
            list.emplace_back(NullObject{});
        } else {
            list.push_back(convert(element, depth));
        }
    }
    return list;
}

Dictionary ValueConverter::convertDictionary(JSObjectRef object, const std::vector<JSStringRef>& names,
                                             std::size_t depth)
{
    Dictionary dictionary;
    for (JSStringRef name : names) {
        JSValueRef exception = nullptr;
        JSValueRef value = JSObjectGetProperty(context_, object, name, &exception);
        // Computed before the exception check so that the failure text can name the property.
        const std::string key = JsString::toUtf8(name);
        if (exception) throw ValueConversionException("Reading the property '" + key + "' failed", exception);
        // Properties holding undefined are dropped without being counted.
        if (JSValueIsUndefined(context_, value)) continue;
        if (JSValueIsNull(context_, value)) {
            this->count(1);
            dictionary.insert_or_assign(key, NullObject{});
            continue;
        }
        // insert_or_assign lets the last of any duplicate names win.
        dictionary.insert_or_assign(key, convert(value, depth));
    }
    return dictionary;
}

Callable ValueConverter::convertFunction(JSObjectRef function)
{
    // With a factory the callable is entirely its result; the name lookup below is only the
    // fallback.
    if (callableFactory_) return callableFactory_(context_, function);
    Callable callable;
    // A throwing name getter is ignored, and a non-string name leaves the callable unnamed.
    JSValueRef name = JSObjectGetProperty(context_, function, JsString("name").get(), nullptr);
    if (name && JSValueIsString(context_, name)) callable.name = JsString::valueToUtf8(context_, name);
    return callable;
}

JSValueRef ValueConverter::toJs(const NativeValue& value) { return toJs(value, 0); }

JSValueRef ValueConverter::toJs(const NativeValue& value, std::size_t depth)
{
    // Same depth rule as toNative, counted from 0 at the top; no value-count limit applies in this
    // direction.
    if (depth >= limits_.maxDepth)
        throw ValueConversionException("A native value is nested more than " + std::to_string(limits_.maxDepth) +
                                       " levels deep and cannot be passed to JavaScript");
    const auto& storage = value.storage();
    if (std::holds_alternative<modulehost::None>(storage)) return JSValueMakeUndefined(context_);
    if (const auto* flag = std::get_if<bool>(&storage)) return JSValueMakeBoolean(context_, *flag);
    if (const auto* number = std::get_if<double>(&storage)) return JSValueMakeNumber(context_, *number);
    if (const auto* text = std::get_if<std::string>(&storage))
        return JSValueMakeString(context_, JsString(*text).get());
    if (std::holds_alternative<NullObject>(storage)) return JSValueMakeNull(context_);
    if (const auto* list = std::get_if<List>(&storage)) {
        std::vector<JSValueRef> elements;
        elements.reserve(list->size());
        for (const auto& element : *list) elements.push_back(toJs(element, depth + 1));
        // The elements are on this stack, which the collector scans.
        return JSObjectMakeArray(context_, elements.size(), elements.empty() ? nullptr : elements.data(), nullptr);
    }
    if (const auto* dictionary = std::get_if<Dictionary>(&storage)) {
        // Each key is set with no attributes, and a failing set is ignored.
        JSObjectRef object = JSObjectMake(context_, nullptr, nullptr);
        for (const auto& [key, entry] : *dictionary)
            JSObjectSetProperty(context_, object, JsString(key).get(), toJs(entry, depth + 1), kJSPropertyAttributeNone,
                                nullptr);
        return object;
    }
    if (const auto* callable = std::get_if<Callable>(&storage)) {
        // The lambda captures its own copy of invoke instead of referring to callable, which is
        // only borrowed for this call.
        auto invoke = callable->invoke;
        return NativeFunction::make(context_, callable->name,
                                    [invoke](JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[],
                                             JSValueRef*) -> JSValueRef {
                                        // An absent or empty invoke turns the function into a
                                        // no-op.
                                        if (!invoke || !*invoke) return nullptr;
                                        // A fresh converter with the calling context, no callable
                                        // factory and default limits, so functions passed as
                                        // arguments become name-only callables.
                                        ValueConverter converter(context);
                                        List arguments;
                                        for (size_t i = 0; i < argc; ++i)
                                            arguments.push_back(converter.toNative(argv[i]));
                                        (*invoke)(arguments);
                                        // Whatever invoke produces is not handed back; the engine
                                        // always receives nullptr.
                                        return nullptr;
                                    });
    }
    if (const auto* record = std::get_if<std::shared_ptr<modulehost::Record>>(&storage)) {
        if (!*record) return JSValueMakeNull(context_);
        // The record's dictionary form is converted one level deeper, so a record costs one
        // nesting level more than its fields alone.
        return toJs(NativeValue((*record)->toDictionary()), depth + 1);
    }
    // Any other alternative of the storage variant becomes undefined.
    return JSValueMakeUndefined(context_);
}

} // namespace platform::jsruntime
