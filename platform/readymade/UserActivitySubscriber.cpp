/*
 * Registers only for continuing user activities and declines each one. When the restoration
 * handler is set, it is called once with no objects, and false is returned.
 */
#include "readymade/UserActivitySubscriber.h"

namespace platform::readymade {

UserActivitySubscriber::UserActivitySubscriber()
    : AppDelegateSubscriber({runtimehost::AppDelegateCallback::continueUserActivity})
{
}

bool UserActivitySubscriber::continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                                                  runtimehost::RestorationCallable handler)
{
    if (handler) handler(std::nullopt);
    return false;
}

} // namespace platform::readymade
