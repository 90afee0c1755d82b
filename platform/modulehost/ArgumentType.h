#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modulehost/ConversionException.h"
#include "modulehost/NativeValue.h"

namespace platform::modulehost {

class HostContext;

// How a native value becomes a typed argument or record field. Every
// specialisation offers
//   std::string typeName() const;   // used in failure texts
//   T convert(const NativeValue&, const std::shared_ptr<HostContext>&) const;
// and convert() throws a ConversionException for a refused value.
// Supported: std::string ("String"), std::int64_t ("Int"), double ("Double"),
// bool ("Bool"), NativeValue ("Any"), std::vector<T> ("[T]") and records
// (std::shared_ptr<R> for R derived from Record; see Record.h).
template <class T>
class ArgumentType;

// A text; nothing else is taken (numbers are not printed, null is refused).
template <>
class ArgumentType<std::string> {
public:
    std::string typeName() const { return "String"; }
    std::string convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const;
};

// A signed 64-bit integer from a number that is whole, finite and within
// range: 640.0 gives 640; 640.5, NaN, the infinities and 2^63 are refused,
// never rounded. Texts are not parsed; booleans are refused.
template <>
class ArgumentType<std::int64_t> {
public:
    std::string typeName() const { return "Int"; }
    std::int64_t convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const;
};

// A 64-bit floating-point number, NaN and the infinities included; booleans
// and everything else are refused.
template <>
class ArgumentType<double> {
public:
    std::string typeName() const { return "Double"; }
    double convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const;
};

// A boolean only.
template <>
class ArgumentType<bool> {
public:
    std::string typeName() const { return "Bool"; }
    bool convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const;
};

// Any value, unchanged.
template <>
class ArgumentType<NativeValue> {
public:
    std::string typeName() const { return "Any"; }
    NativeValue convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const;
};

// A list converted element by element; the first refused element refuses
// the whole value with that element's failure. A value that is not a list is
// taken as a list of that one value.
template <class E>
class ArgumentType<std::vector<E>> {
public:
    std::string typeName() const { return "[" + element_.typeName() + "]"; }

    std::vector<E> convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const
    {
        std::vector<E> result;
        if (const auto* list = value.getIf<List>()) {
            result.reserve(list->size());
            for (const auto& element : *list) result.push_back(element_.convert(element, context));
        } else {
            result.push_back(element_.convert(value, context));
        }
        return result;
    }

private:
    ArgumentType<E> element_;
};

} // namespace platform::modulehost
