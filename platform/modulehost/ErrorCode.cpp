#include "modulehost/ErrorCode.h"

#include <regex>

namespace platform::modulehost {

namespace {

bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string errorCodeFromTypeName(std::string_view typeName) {
    static const std::regex suffix("(Error|Exception)?(<.*>)?$");
    std::string name(typeName);
    std::smatch match;
    if (std::regex_search(name, match, suffix)) name.erase(static_cast<std::size_t>(match.position(0)));

    std::string snake;
    snake.reserve(name.size() * 2);
    for (std::size_t i = 0; i < name.size();) {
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

}  // namespace platform::modulehost
