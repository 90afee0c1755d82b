/*
 * Subscribes to launch and to the orientation query. Launch always succeeds. The orientations come
 * from the window's root view controller when it is a ScreenOrientationViewController, such as the
 * ones ScreenOrientationViewControllerHandler creates.
 */
#include "readymade/ScreenOrientationSubscriber.h"

#include "readymade/ScreenOrientationViewController.h"

namespace platform::readymade {

using runtimehost::AppDelegateCallback;

ScreenOrientationSubscriber::ScreenOrientationSubscriber()
    : AppDelegateSubscriber(
          {AppDelegateCallback::didFinishLaunching, AppDelegateCallback::supportedInterfaceOrientations})
{
}

bool ScreenOrientationSubscriber::didFinishLaunching(Application&, const std::optional<application::LaunchOptions>&)
{
    return true;
}

std::uint32_t
ScreenOrientationSubscriber::supportedInterfaceOrientations(Application&,
                                                            const std::shared_ptr<application::Window>& window)
{
    if (window) {
        // dynamic_pointer_cast gives null for a missing root controller or one of another type,
        // and either case falls through to the default.
        if (auto controller = std::dynamic_pointer_cast<ScreenOrientationViewController>(window->rootViewController()))
            return controller->supportedInterfaceOrientations();
    }
    return ScreenOrientationViewController::defaultOrientations;
}

} // namespace platform::readymade
