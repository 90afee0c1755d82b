#include "readymade/SplashScreenSubscriber.h"

namespace platform::readymade {

SplashScreenSubscriber::SplashScreenSubscriber()
    : AppDelegateSubscriber({runtimehost::AppDelegateCallback::customizeRootView})
{
}

void SplashScreenSubscriber::customizeRootView(const std::shared_ptr<application::View>& rootView)
{
    rootView_ = rootView;
}

} // namespace platform::readymade
