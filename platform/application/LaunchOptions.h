#pragma once

#include "modulehost/NativeValue.h"

#include <compare>
#include <map>
#include <string>

namespace platform::application {

// A key of the launch options.
struct LaunchOptionsKey {
    std::string rawValue;
    auto operator<=>(const LaunchOptionsKey&) const = default;
};

// A key of the options that come with a URL to open.
struct OpenURLOptionsKey {
    std::string rawValue;
    auto operator<=>(const OpenURLOptionsKey&) const = default;
};

// The URL the application was launched to open, as its absolute string.
inline const LaunchOptionsKey launchOptionsURLKey{"UIApplicationLaunchOptionsURLKey"};

using LaunchOptions = std::map<LaunchOptionsKey, modulehost::NativeValue>;
using OpenURLOptions = std::map<OpenURLOptionsKey, modulehost::NativeValue>;

} // namespace platform::application
