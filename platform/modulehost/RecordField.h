#pragma once

#include <memory>
#include <string>
#include <utility>

#include "modulehost/ArgumentType.h"
#include "modulehost/NativeValue.h"
#include "modulehost/ResultConversion.h"

namespace platform::modulehost {

class HostContext;

// Options of a record field. A required field makes a fill fail when the
// dictionary has no entry for its key.
struct FieldOptions {
    bool required = false;
};

// The type-independent face of a record field, used by Record.
class AnyRecordField {
public:
    explicit AnyRecordField(FieldOptions options) : options_(options) {}
    virtual ~AnyRecordField() = default;

    AnyRecordField(const AnyRecordField&) = delete;
    AnyRecordField& operator=(const AnyRecordField&) = delete;

    const FieldOptions& options() const { return options_; }

    virtual std::string typeName() const = 0;
    // Converts the value by the field's argument type and, when taken, makes
    // it the current value; throws the argument type's failure otherwise
    // (the current value stays).
    virtual void set(const NativeValue& value, const std::shared_ptr<HostContext>& context) = 0;
    // The current value converted for JavaScript.
    virtual NativeValue get() const = 0;

private:
    FieldOptions options_;
};

// A shared box holding a field's current value, the argument type that
// converts values for it, and its options.
template <class T>
class RecordField final : public AnyRecordField {
public:
    explicit RecordField(T defaultValue, FieldOptions options = {})
        : AnyRecordField(options), value_(std::move(defaultValue))
    {
    }

    const T& value() const { return value_; }
    void setValue(T value) { value_ = std::move(value); }
    const ArgumentType<T>& argumentType() const { return type_; }

    std::string typeName() const override { return type_.typeName(); }
    void set(const NativeValue& value, const std::shared_ptr<HostContext>& context) override
    {
        value_ = type_.convert(value, context);
    }
    NativeValue get() const override { return toNativeValue(value_); }

private:
    T value_;
    ArgumentType<T> type_;
};

// The field initialiser: a new box holding the default.
template <class T>
std::shared_ptr<RecordField<T>> makeField(T defaultValue, FieldOptions options = {})
{
    return std::make_shared<RecordField<T>>(std::move(defaultValue), options);
}

} // namespace platform::modulehost
