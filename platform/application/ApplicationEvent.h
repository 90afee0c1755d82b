#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::application {

// One operating-system event, read as one line of text:
//   open-url <url>
//   continue-activity <activityType> [<webpageURL>]
//   become-active | resign-active | enter-background | enter-foreground
//   memory-warning | terminate
struct ApplicationEvent {
    enum class Kind {
        openURL,
        continueActivity,
        becomeActive,
        resignActive,
        enterBackground,
        enterForeground,
        memoryWarning,
        terminate,
    };

    Kind kind;
    std::string url;                       // openURL
    std::string activityType;              // continueActivity
    std::optional<std::string> webpageURL; // continueActivity

    bool operator==(const ApplicationEvent&) const = default;
};

// Nothing to do (a blank line).
struct BlankEventLine {
    bool operator==(const BlankEventLine&) const = default;
};

// Parses one line (without its newline; a trailing carriage return is
// ignored). An unusable line gives a message saying why.
using ParsedEventLine = std::variant<ApplicationEvent, BlankEventLine, std::string>;
ParsedEventLine parseEventLine(std::string_view line);

} // namespace platform::application
