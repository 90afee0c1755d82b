/*
 * Subscribes to the openURL and continueUserActivity callbacks of the app delegate.
 */
#include "readymade/LinkingSubscriber.h"

namespace platform::readymade {

using runtimehost::AppDelegateCallback;

LinkingSubscriber::LinkingSubscriber()
    : AppDelegateSubscriber({AppDelegateCallback::openURL, AppDelegateCallback::continueUserActivity})
{
}

bool LinkingSubscriber::continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                                             runtimehost::RestorationCallable handler)
{
    // An empty handler is skipped; a given handler gets nullopt, so no objects are restored.
    if (handler) handler(std::nullopt);
    return false;
}

} // namespace platform::readymade
