/*
 * Registers only for root-view customisation and keeps the base's empty handler.
 */
#include "readymade/SplashScreenSubscriber.h"

namespace platform::readymade {

SplashScreenSubscriber::SplashScreenSubscriber()
    : AppDelegateSubscriber({runtimehost::AppDelegateCallback::customizeRootView})
{
}

} // namespace platform::readymade
