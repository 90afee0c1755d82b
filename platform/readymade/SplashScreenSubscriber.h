#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::readymade {

// Takes part in customising the runtime's root view for the splash screen module.
// This platform shows no splash screen over the root view, so it keeps the base's
// answer and leaves the view as it is.
class SplashScreenSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    SplashScreenSubscriber();
};

} // namespace platform::readymade
