#pragma once

#include "application/LaunchOptions.h"
#include "modulehost/NativeValue.h"

#include <compare>
#include <map>
#include <string>

namespace plovex {

// A general hashable key: wraps the key of a typed map unchanged.
struct AnyHashableKey {
    std::string base;
    auto operator<=>(const AnyHashableKey&) const = default;
};

using AnyHashableLaunchOptions = std::map<AnyHashableKey, platform::modulehost::NativeValue>;

// Every entry carried over: key wrapped unchanged, value copied unchanged.
AnyHashableLaunchOptions rekeyLaunchOptions(const platform::application::LaunchOptions& options);

// The platform dictionary of rekeyed options: each key back to its string.
platform::modulehost::Dictionary platformDictionary(const AnyHashableLaunchOptions& options);

} // namespace plovex
