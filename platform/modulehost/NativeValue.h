#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace platform::modulehost {

class Record;
class NativeValue;

// No value: what JavaScript undefined and null become at the top level.
using None = std::monostate;
using List = std::vector<NativeValue>;
using Dictionary = std::map<std::string, NativeValue>;

// The null object: a null (or undefined) element of a list, or a property
// whose value is null. A property whose value is undefined gets no entry.
struct NullObject {
    bool operator==(const NullObject&) const = default;
};

// A JavaScript function. `invoke` (may be empty) calls it with arguments;
// it is the JavaScript runtime's business on which thread that happens.
struct Callable {
    std::shared_ptr<const std::function<void(const List&)>> invoke;
    std::string name;

    bool operator==(const Callable& other) const { return invoke == other.invoke && name == other.name; }
};

// A JavaScript value converted for native code: none, boolean, number
// (always a double), text, list, dictionary with text keys, the null object,
// a callable, or a native record.
class NativeValue {
public:
    using Storage =
        std::variant<None, bool, double, std::string, List, Dictionary, NullObject, Callable, std::shared_ptr<Record>>;

    NativeValue() = default;
    NativeValue(None) {}
    NativeValue(bool value) : storage_(value) {}
    NativeValue(double value) : storage_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) NativeValue(I value) : storage_(static_cast<double>(value)) {}
    NativeValue(std::string value) : storage_(std::move(value)) {}
    // A null pointer gives none.
    NativeValue(const char* value)
    {
        if (value) storage_ = std::string(value);
    }
    NativeValue(List value) : storage_(std::move(value)) {}
    NativeValue(Dictionary value) : storage_(std::move(value)) {}
    NativeValue(NullObject value) : storage_(value) {}
    NativeValue(Callable value) : storage_(std::move(value)) {}
    NativeValue(std::shared_ptr<Record> value) : storage_(std::move(value)) {}

    bool isNone() const { return std::holds_alternative<None>(storage_); }

    template <class T>
    bool is() const
    {
        return std::holds_alternative<T>(storage_);
    }
    template <class T>
    const T* getIf() const
    {
        return std::get_if<T>(&storage_);
    }
    template <class T>
    T* getIf()
    {
        return std::get_if<T>(&storage_);
    }

    const Storage& storage() const { return storage_; }

    // Structural equality; records and callables compare by identity, and a
    // NaN number equals nothing.
    friend bool operator==(const NativeValue& a, const NativeValue& b);

private:
    Storage storage_;
};

// Text form of a value, used in failure texts: null for none and the null
// object, true/false, numbers as JavaScript prints them (640, 640.5, NaN,
// Infinity), a text as it is at the top level and JSON-quoted inside lists
// and dictionaries, [a, b] for lists, {"key": value} for dictionaries,
// "function" (plus its name) for a callable, and a record as its type name
// followed by its dictionary. Lists and dictionaries show at most their
// first 100 entries and are cut short ("…") below 32 levels of nesting, so
// the text stays readable and hostile input cannot exhaust the stack.
std::string describe(const NativeValue& value);

std::ostream& operator<<(std::ostream& out, const NativeValue& value);

} // namespace platform::modulehost
