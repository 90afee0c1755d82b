#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <vector>

#include "modulehost/ArgumentType.h"
#include "modulehost/ConversionException.h"
#include "modulehost/NativeValue.h"
#include "modulehost/RecordField.h"
#include "modulehost/ResultConversion.h"

namespace platform::modulehost {

class HostContext;

// A record of declared fields that the host makes from a dictionary of
// JavaScript values and turns back into one. A derived record declares its
// fields (shared RecordField boxes) in its constructor with declareField(),
// in order, and offers `static std::string typeName()`. It may offer
// `static std::shared_ptr<R> makeDefault()` (used instead of
// std::make_shared<R>()) and `static std::shared_ptr<R> fromDictionary(...)`.
class Record {
public:
    struct DeclaredField {
        std::string key;
        std::shared_ptr<AnyRecordField> field;
    };

    virtual ~Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Visits the fields in declaration order: a field whose key the
    // dictionary holds is set from the entry, any other keeps its value.
    // Unknown keys are ignored. The first refused value ends the fill with a
    // FieldConversionException (cause: the argument type's failure); a missing
    // required field with a FieldRequiredException.
    void fill(const Dictionary& dictionary, const std::shared_ptr<HostContext>& context);

    // One entry per field: its key and its current value for JavaScript.
    Dictionary toDictionary() const;

    const std::vector<DeclaredField>& fields() const { return fields_; }

protected:
    Record() = default;
    void declareField(std::string key, std::shared_ptr<AnyRecordField> field);

private:
    std::vector<DeclaredField> fields_;
};

template <class R>
concept RecordType = std::derived_from<R, Record> && requires
{
    {
        R::typeName()
        } -> std::convertible_to<std::string>;
};

// A record with its defaults.
template <RecordType R>
std::shared_ptr<R> makeDefaultRecord()
{
    if constexpr (requires {
                      {
                          R::makeDefault()
                          } -> std::convertible_to<std::shared_ptr<R>>;
                  }) {
        return R::makeDefault();
    } else {
        return std::make_shared<R>();
    }
}

// The record dictionary initialiser: defaults, then fill. On failure the new
// record is released and the failure passed on unchanged.
template <RecordType R>
std::shared_ptr<R> recordFromDictionary(const Dictionary& dictionary, const std::shared_ptr<HostContext>& context)
{
    auto record = makeDefaultRecord<R>();
    record->fill(dictionary, context);
    return record;
}

// Record conversion: a dictionary is made into a new record, a record of
// type R is taken unchanged, anything else is refused with
// "Cannot convert '<value>' to <R::typeName()>".
template <RecordType R>
class ArgumentType<std::shared_ptr<R>> {
public:
    std::string typeName() const { return R::typeName(); }

    std::shared_ptr<R> convert(const NativeValue& value, const std::shared_ptr<HostContext>& context) const
    {
        if (const auto* dictionary = value.getIf<Dictionary>()) {
            if constexpr (requires {
                              {
                                  R::fromDictionary(*dictionary, context)
                                  } -> std::convertible_to<std::shared_ptr<R>>;
                          }) {
                return R::fromDictionary(*dictionary, context);
            } else {
                return recordFromDictionary<R>(*dictionary, context);
            }
        }
        if (const auto* record = value.getIf<std::shared_ptr<Record>>()) {
            if (auto typed = std::dynamic_pointer_cast<R>(*record)) return typed;
        }
        throw ConversionException(value, typeName());
    }
};

// Record result conversion: a record becomes its dictionary.
template <class R>
requires std::derived_from<R, Record> NativeValue toNativeValue(const std::shared_ptr<R>& record)
{
    if (!record) return NullObject{};
    return record->toDictionary();
}

// The same for a value: a record inside becomes its dictionary, anything else
// passes unchanged.
NativeValue convertRecordResult(const NativeValue& value);

} // namespace platform::modulehost
