/*
 * Keeps declared fields in declaration order and uses that order both to fill them from a
 * dictionary and to turn them back into one; result conversion unwraps a record into its
 * dictionary.
 */
#include "modulehost/Record.h"

#include <utility>

#include "modulehost/FieldConversionException.h"
#include "modulehost/FieldRequiredException.h"

namespace platform::modulehost {

void Record::declareField(std::string key, std::shared_ptr<AnyRecordField> field)
{
    fields_.push_back(DeclaredField{std::move(key), std::move(field)});
}

void Record::fill(const Dictionary& dictionary, const std::shared_ptr<HostContext>& context)
{
    for (const auto& [key, field] : fields_) {
        const auto entry = dictionary.find(key);
        if (entry == dictionary.end()) {
            if (field->options().required) throw FieldRequiredException(key);
            continue;
        }
        try {
            field->set(entry->second, context);
        } catch (...) {
            throw FieldConversionException(entry->second, key, field->typeName(), shareCurrentException());
        }
    }
}

Dictionary Record::toDictionary() const
{
    Dictionary dictionary;
    for (const auto& [key, field] : fields_) dictionary.insert_or_assign(key, field->get());
    return dictionary;
}

NativeValue convertRecordResult(const NativeValue& value)
{
    if (const auto* record = value.getIf<std::shared_ptr<Record>>()) {
        // A null record pointer is passed on unchanged rather than becoming a dictionary.
        if (*record) return (*record)->toDictionary();
    }
    return value;
}

} // namespace platform::modulehost
