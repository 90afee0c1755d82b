#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modulehost/NativeValue.h"

namespace platform::modulehost {

// Converts a native result for JavaScript: texts, numbers (integers become
// doubles), booleans and NativeValue as they are, vectors as lists, and
// records as their dictionaries (see Record.h for the record overload).
inline NativeValue toNativeValue(const NativeValue& value) { return value; }
inline NativeValue toNativeValue(const std::string& value) { return value; }
inline NativeValue toNativeValue(bool value) { return value; }
inline NativeValue toNativeValue(double value) { return value; }
inline NativeValue toNativeValue(std::int64_t value) { return static_cast<double>(value); }

template <class T>
NativeValue toNativeValue(const std::vector<T>& values);

template <class R>
requires std::derived_from<R, Record> NativeValue toNativeValue(const std::shared_ptr<R>& record);

template <class T>
NativeValue toNativeValue(const std::vector<T>& values)
{
    List list;
    list.reserve(values.size());
    for (const auto& value : values) list.push_back(toNativeValue(value));
    return list;
}

} // namespace platform::modulehost
