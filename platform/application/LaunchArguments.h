#pragma once

#include "application/LaunchOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::application {

// What the command line asks of the launch:
//   --launch-url <url>   the launch options carry the URL under
//                        "UIApplicationLaunchOptionsURLKey"
// Without such an argument the launch has no options at all.
struct LaunchArguments {
    std::optional<LaunchOptions> launchOptions;
    std::vector<std::string> problems; // arguments that were ignored, and why

    static LaunchArguments parse(int argc, const char* const* argv);
};

} // namespace platform::application
