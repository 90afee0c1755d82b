#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

#include <memory>

namespace platform::readymade {

// Keeps the most recent continued user activity for the user activity module.
// It restores no native object and takes no activity itself.
class UserActivitySubscriber : public runtimehost::AppDelegateSubscriber {
public:
    UserActivitySubscriber();

    bool continueUserActivity(Application& app, const std::shared_ptr<application::UserActivity>& activity,
                              runtimehost::RestorationCallable handler) override;

    const std::shared_ptr<application::UserActivity>& lastActivity() const { return lastActivity_; }

private:
    std::shared_ptr<application::UserActivity> lastActivity_;
};

} // namespace platform::readymade
