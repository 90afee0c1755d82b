/*
 * Value types and handler signatures that the delegate callbacks pass around.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::application {

// The result that a fetch or remote-notification handler reports.
enum class BackgroundFetchResult { newData, noData, failed };

// Bit set of the interface orientations a window supports.
enum InterfaceOrientationMask : std::uint32_t {
    // Bit 0 is unused. orientationAll is 2 + 4 + 8 + 16 = 30, and orientationAllButUpsideDown
    // leaves out bit 2's 4, giving 26.
    orientationPortrait = 1u << 1,
    orientationPortraitUpsideDown = 1u << 2,
    orientationLandscapeRight = 1u << 3,
    orientationLandscapeLeft = 1u << 4,
    orientationLandscape = orientationLandscapeLeft | orientationLandscapeRight,
    orientationAll = orientationPortrait | orientationPortraitUpsideDown | orientationLandscape,
    orientationAllButUpsideDown = orientationPortrait | orientationLandscape,
};

// A home-screen quick action.
struct ShortcutItem {
    std::string type;
    std::string localizedTitle;
};

using Data = std::vector<std::uint8_t>;
using CompletionHandler = std::function<void()>;
using FetchCompletionHandler = std::function<void(BackgroundFetchResult)>;
using ShortcutCompletionHandler = std::function<void(bool succeeded)>;

} // namespace platform::application
