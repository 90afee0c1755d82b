/*
 * Turns one line of event text into an ApplicationEvent, a BlankEventLine or a message saying why
 * the line is unusable. The line is split into words, and the first word picks the command by
 * exact, case-sensitive match. The remaining words are then checked for their count and, where a
 * URL is expected, for whether the URL type accepts them.
 */
#include "application/ApplicationEvent.h"

#include "foundation/URL.h"

#include <array>
#include <utility>
#include <vector>

namespace platform::application {
namespace {

// Splits on spaces and tabs only, with runs collapsed: "  open-url\tx " gives "open-url" and "x".
// The views point into the caller's text, so they are valid only as long as that text is.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) ++position;
        std::size_t end = position;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > position) words.push_back(line.substr(position, end - position));
        position = end;
    }
    return words;
}

// The parsed URL is thrown away; the event keeps the text, and it is parsed again on delivery.
bool isUsableURL(std::string_view text) { return foundation::URL::fromString(std::string(text)).has_value(); }

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

} // namespace

ParsedEventLine parseEventLine(std::string_view line)
{
    // Drops one carriage return, so lines ending in CRLF parse like plain ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = splitWords(line);
    if (words.empty()) return BlankEventLine{};

    static constexpr std::array<std::pair<std::string_view, ApplicationEvent::Kind>, 6> simpleEvents{{
        {"become-active", ApplicationEvent::Kind::becomeActive},
        {"resign-active", ApplicationEvent::Kind::resignActive},
        {"enter-background", ApplicationEvent::Kind::enterBackground},
        {"enter-foreground", ApplicationEvent::Kind::enterForeground},
        {"memory-warning", ApplicationEvent::Kind::memoryWarning},
        {"terminate", ApplicationEvent::Kind::terminate},
    }};
    const std::string_view command = words.front();
    for (const auto& [name, kind] : simpleEvents) {
        if (command != name) continue;
        // "terminate now" is rejected whole rather than run with its extra word ignored.
        if (words.size() != 1) return "'" + std::string(name) + "' takes no argument";
        return ApplicationEvent{kind, {}, {}, {}};
    }

    if (command == "open-url") {
        if (words.size() != 2) return std::string("'open-url' takes one URL");
        if (!isUsableURL(words[1])) return "not a URL: " + quoted(words[1]);
        return ApplicationEvent{ApplicationEvent::Kind::openURL, std::string(words[1]), {}, {}};
    }
    if (command == "continue-activity") {
        if (words.size() < 2 || words.size() > 3)
            return std::string("'continue-activity' takes an activity type and an optional web page URL");
        std::optional<std::string> webpage;
        // A web page URL that fails the check rejects the whole line; the activity is not
        // delivered without it.
        if (words.size() == 3) {
            if (!isUsableURL(words[2])) return "not a URL: " + quoted(words[2]);
            webpage = std::string(words[2]);
        }
        return ApplicationEvent{
            ApplicationEvent::Kind::continueActivity, {}, std::string(words[1]), std::move(webpage)};
    }
    return "unknown event " + quoted(command);
}

} // namespace platform::application
