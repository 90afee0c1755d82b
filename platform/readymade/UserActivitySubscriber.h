#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::readymade {

// Takes part in continuing user activities for the user activity module, but takes
// none: it answers false and gives the restoration handler no objects to restore.
class UserActivitySubscriber : public runtimehost::AppDelegateSubscriber {
public:
    UserActivitySubscriber();

    bool continueUserActivity(Application& app, const std::shared_ptr<application::UserActivity>& activity,
                              runtimehost::RestorationCallable handler) override;
};

} // namespace platform::readymade
