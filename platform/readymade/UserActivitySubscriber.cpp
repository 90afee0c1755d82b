#include "readymade/UserActivitySubscriber.h"

namespace platform::readymade {

UserActivitySubscriber::UserActivitySubscriber()
    : AppDelegateSubscriber({runtimehost::AppDelegateCallback::continueUserActivity})
{
}

bool UserActivitySubscriber::continueUserActivity(Application&,
                                                  const std::shared_ptr<application::UserActivity>& activity,
                                                  runtimehost::RestorationCallable handler)
{
    lastActivity_ = activity;
    if (handler) handler(std::nullopt);
    return false;
}

} // namespace platform::readymade
