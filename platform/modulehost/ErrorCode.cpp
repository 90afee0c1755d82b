/*
 * Derives error codes from exception type names. suffixStart() finds where a trailing
 * Error/Exception word and optional generic list begin, and the name is cut there. The remainder
 * is then split into underscore-joined pairs, upper-cased and prefixed.
 */
#include "modulehost/ErrorCode.h"

#include <array>

namespace platform::modulehost {

namespace {

bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `rest` is matched, to its end, by "(<.*>)?" ('.' takes no line
// terminator).
bool isGenericListOrEmpty(std::string_view rest)
{
    if (rest.empty()) return true;
    // Requires at least two characters, so a lone "<" is not treated as both ends of a list.
    if (rest.size() < 2 || rest.front() != '<' || rest.back() != '>') return false;
    return rest.find_first_of("\n\r") == std::string_view::npos;
}

// Where the leftmost match of "(Error|Exception)?(<.*>)?$" starts.
std::size_t suffixStart(std::string_view name)
{
    // The empty word comes last, so at a given start "Error" or "Exception" is dropped along with
    // a following generic list.
    static constexpr std::array<std::string_view, 3> words{"Error", "Exception", ""};
    for (std::size_t start = 0; start < name.size(); ++start) {
        const std::string_view tail = name.substr(start);
        for (std::string_view word : words) {
            if (tail.starts_with(word) && isGenericListOrEmpty(tail.substr(word.size()))) return start;
        }
    }
    // No suffix found, so the whole name is kept; an empty name yields "ERR_".
    return name.size();
}

} // namespace

std::string errorCodeFromTypeName(std::string_view typeName)
{
    const std::string_view name = typeName.substr(0, suffixStart(typeName));

    std::string snake;
    snake.reserve(name.size() * 2);
    for (std::size_t i = 0; i < name.size();) {
        // For "EncodeFailed", i reaches 5 ('e'), sees 'F' and emits "e_F", then jumps to 7, giving
        // "Encode_Failed" and finally ERR_ENCODE_FAILED.
        if (i + 1 < name.size() && isUpperAscii(name[i + 1])) {
            snake += name[i];
            snake += '_';
            snake += name[i + 1];
            i += 2;
        } else {
            snake += name[i];
            i += 1;
        }
    }
    for (char& c : snake) c = toUpperAscii(c);
    return "ERR_" + snake;
}

} // namespace platform::modulehost
