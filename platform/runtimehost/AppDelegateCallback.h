/*
 * Names the delegate callbacks and packs any set of them into one 32-bit word, one bit per
 * enumerator. Subscribers can then declare at construction which callbacks they answer, and sets
 * can be built and compared in constant expressions.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

namespace platform::runtimehost {

// The application-delegate callbacks a subscriber may respond to.
enum class AppDelegateCallback : std::uint8_t {
    willFinishLaunching,
    didFinishLaunching,
    didBecomeActive,
    willResignActive,
    didEnterBackground,
    willEnterForeground,
    willTerminate,
    didReceiveMemoryWarning,
    openURL,
    continueUserActivity,
    handleEventsForBackgroundURLSession,
    didRegisterForRemoteNotifications,
    didFailToRegisterForRemoteNotifications,
    didReceiveRemoteNotification,
    willContinueUserActivityWithType,
    didUpdateUserActivity,
    didFailToContinueUserActivity,
    performActionForShortcutItem,
    performFetch,
    supportedInterfaceOrientations,
    // There are 21 enumerators, and each ordinal selects a bit, so the highest bit used is 20. An
    // ordinal of 32 or more would not fit the word.
    customizeRootView,
};

// A set of callbacks.
class AppDelegateCallbacks {
public:
    constexpr AppDelegateCallbacks() = default;
    constexpr AppDelegateCallbacks(std::initializer_list<AppDelegateCallback> callbacks)
    {
        // Repeating a callback sets the same bit again, so {openURL, openURL} equals {openURL}.
        for (auto callback : callbacks) bits_ |= bit(callback);
    }

    constexpr bool contains(AppDelegateCallback callback) const { return (bits_ & bit(callback)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const AppDelegateCallbacks&) const = default;

private:
    // Example: openURL has ordinal 8, which gives 1u << 8 = 256.
    static constexpr std::uint32_t bit(AppDelegateCallback callback) { return 1u << static_cast<unsigned>(callback); }

    std::uint32_t bits_ = 0;
};

} // namespace platform::runtimehost
