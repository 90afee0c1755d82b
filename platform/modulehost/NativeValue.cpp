/*
 * Turns a NativeValue into readable text by visiting its variant with Describer, which recurses
 * through lists, dictionaries and records while carrying a nesting flag and a depth. The flag
 * decides whether texts are quoted, and the depth caps recursion. describe() starts unnested, so a
 * top-level text stays bare, while the stream operator starts nested and quotes it. Equality
 * compares the variant storage directly.
 */
#include "modulehost/NativeValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "modulehost/Record.h"
#include "modulehost/TypeName.h"

namespace platform::modulehost {

namespace {

std::string describeNumber(double number)
{
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    // Zero and negative zero both print as 0; without this check, %.0f would print negative zero
    // as "-0".
    if (number == 0) return "0";
    // Whole numbers below 1e21 print without exponent or fraction, so 640.0 gives "640"; larger or
    // fractional numbers fall through to to_chars, which gives the shortest round-trip form.
    if (number == std::trunc(number) && std::fabs(number) < 1e21) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", number);
        return buffer;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // Bytes are read as unsigned so UTF-8 bytes above 0x7f pass through unchanged instead of
    // counting as control characters below 0x20.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

constexpr std::size_t maxEntries = 100;
constexpr int maxDepth = 32;
const char* const ellipsis = "\u2026";

std::string describe(const NativeValue& value, bool nested, int depth);

struct Describer {
    bool nested;
    int depth;

    std::string operator()(None) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(double d) const { return describeNumber(d); }
    std::string operator()(const std::string& s) const { return nested ? quoted(s) : s; }
    std::string operator()(const List& list) const
    {
        // At the depth limit a nonempty list collapses to a single ellipsis, while an empty one
        // still prints as [].
        if (depth >= maxDepth && !list.empty()) return std::string("[") + ellipsis + "]";
        std::string out = "[";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            // The separator is written before this check, so a list of 101 entries shows its first
            // 100, then ", …".
            if (i == maxEntries) {
                out += ellipsis;
                break;
            }
            out += describe(list[i], true, depth + 1);
        }
        return out + "]";
    }
    std::string operator()(const Dictionary& dictionary) const
    {
        if (depth >= maxDepth && !dictionary.empty()) return std::string("{") + ellipsis + "}";
        std::string out = "{";
        std::size_t count = 0;
        for (const auto& [key, entry] : dictionary) {
            if (count) out += ", ";
            // count is raised inside the test, so the 101st entry is replaced by ", …" instead of
            // its key and value.
            if (count++ == maxEntries) {
                out += ellipsis;
                break;
            }
            out += quoted(key) + ": " + describe(entry, true, depth + 1);
        }
        return out + "}";
    }
    std::string operator()(NullObject) const { return "null"; }
    std::string operator()(const Callable& callable) const
    {
        return callable.name.empty() ? "function" : "function " + callable.name;
    }
    std::string operator()(const std::shared_ptr<Record>& record) const
    {
        if (!record) return "null";
        const Record& value = *record;
        // typeid of the referenced object gives its dynamic type, so a derived record shows its
        // own name before its fields.
        return unqualifiedTypeName(typeid(value)) + " " + (*this)(value.toDictionary());
    }
};

std::string describe(const NativeValue& value, bool nested, int depth)
{
    return std::visit(Describer{nested, depth}, value.storage());
}

} // namespace

bool operator==(const NativeValue& a, const NativeValue& b) { return a.storage_ == b.storage_; }

std::string describe(const NativeValue& value) { return describe(value, false, 0); }

std::ostream& operator<<(std::ostream& out, const NativeValue& value) { return out << describe(value, true, 0); }

} // namespace platform::modulehost
