#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

#include <memory>

namespace platform::readymade {

// Gives the splash screen handling the runtime's root view, over which the
// splash screen stays until it is hidden.
class SplashScreenSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    SplashScreenSubscriber();

    void customizeRootView(const std::shared_ptr<application::View>& rootView) override;

    std::shared_ptr<application::View> rootView() const { return rootView_.lock(); }

private:
    std::weak_ptr<application::View> rootView_;
};

} // namespace platform::readymade
