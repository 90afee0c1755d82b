#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform::foundation {

class Dictionary;

// A settings value: an integer, a floating-point number, a boolean, a text or
// a nested dictionary.
using DictionaryValue = std::variant<std::int64_t, double, bool, std::string, std::shared_ptr<const Dictionary>>;

// A small immutable-by-convention map of settings, as the media APIs take them.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<const std::string, DictionaryValue>> entries) : entries_(entries) {}

    void set(const std::string& key, DictionaryValue value) { entries_[key] = std::move(value); }
    void set(const std::string& key, Dictionary value)
    {
        entries_[key] = std::make_shared<const Dictionary>(std::move(value));
    }
    bool contains(const std::string& key) const { return entries_.count(key) != 0; }
    std::size_t size() const { return entries_.size(); }

    // Typed reads: nullopt/nullptr when the key is missing or holds another type.
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::shared_ptr<const Dictionary> dictionary(const std::string& key) const;

    const std::map<std::string, DictionaryValue>& entries() const { return entries_; }

private:
    std::map<std::string, DictionaryValue> entries_;
};

} // namespace platform::foundation
