/*
 * Reads argv from index 1 and accepts only --launch-url followed by a URL; every other argument
 * becomes a problem entry.
 */
#include "application/LaunchArguments.h"

#include "foundation/URL.h"

#include <string_view>

namespace platform::application {

LaunchArguments LaunchArguments::parse(int argc, const char* const* argv)
{
    LaunchArguments result;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index] ? argv[index] : "";
        if (argument != "--launch-url") {
            result.problems.push_back("unknown argument '" + std::string(argument) + "'");
            continue;
        }
        // A missing value is reported without advancing the index.
        if (index + 1 >= argc || !argv[index + 1]) {
            result.problems.push_back("'--launch-url' needs a URL");
            continue;
        }
        // The value is consumed even when it fails to parse, so it is never read as an argument
        // itself.
        const std::string text = argv[++index];
        auto url = foundation::URL::fromString(text);
        if (!url) {
            result.problems.push_back("'--launch-url': not a URL: '" + text + "'");
            continue;
        }
        // Repeated --launch-url arguments overwrite the same key, so the last usable URL wins,
        // stored as its absolute string.
        if (!result.launchOptions) result.launchOptions.emplace();
        (*result.launchOptions)[launchOptionsURLKey] = modulehost::NativeValue(url->absoluteString());
    }
    return result;
}

} // namespace platform::application
