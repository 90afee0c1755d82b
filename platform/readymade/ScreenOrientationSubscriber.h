#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::readymade {

// Takes part in the launch and answers which orientations the application's
// windows support: those of the screen orientation view controller.
class ScreenOrientationSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    ScreenOrientationSubscriber();

    bool didFinishLaunching(Application& app, const std::optional<application::LaunchOptions>& options) override;
    std::uint32_t supportedInterfaceOrientations(Application& app,
                                                 const std::shared_ptr<application::Window>& window) override;
};

} // namespace platform::readymade
