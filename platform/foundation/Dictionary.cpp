/*
 * Typed lookups in the settings map: each one finds the key and returns the value only when the
 * variant holds exactly the asked type.
 */
#include "foundation/Dictionary.h"

namespace platform::foundation {

std::optional<std::int64_t> Dictionary::integer(const std::string& key) const
{
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    // No conversion is done: a key holding a double or a bool gives nullopt here.
    if (const auto* value = std::get_if<std::int64_t>(&found->second)) return *value;
    return std::nullopt;
}

std::optional<std::string> Dictionary::string(const std::string& key) const
{
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    if (const auto* value = std::get_if<std::string>(&found->second)) return *value;
    return std::nullopt;
}

std::shared_ptr<const Dictionary> Dictionary::dictionary(const std::string& key) const
{
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    if (const auto* value = std::get_if<std::shared_ptr<const Dictionary>>(&found->second)) return *value;
    return nullptr;
}

} // namespace platform::foundation
