/*
 * Converts launch options between typed keys, wrapped keys and the module host's string-keyed
 * dictionary, copying each value unchanged.
 */
#include "app/LaunchOptionsRekeying.h"

namespace plovex {

AnyHashableLaunchOptions rekeyLaunchOptions(const platform::application::LaunchOptions& options)
{
    AnyHashableLaunchOptions rekeyed;
    // When two keys wrap to the same string, std::map::emplace keeps the first entry.
    for (const auto& [key, value] : options) rekeyed.emplace(AnyHashableKey{key.rawValue}, value);
    return rekeyed;
}

platform::modulehost::Dictionary platformDictionary(const AnyHashableLaunchOptions& options)
{
    platform::modulehost::Dictionary dictionary;
    for (const auto& [key, value] : options) dictionary.emplace(key.base, value);
    return dictionary;
}

} // namespace plovex
