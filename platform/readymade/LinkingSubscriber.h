#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::readymade {

// Takes part in opening URLs and continuing user activities for the linking module,
// but takes none of them: it answers false (the base's answer to a URL) and restores
// nothing, so the runtime's linking manager gets them and JavaScript receives 'url' events.
class LinkingSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    LinkingSubscriber();

    bool continueUserActivity(Application& app, const std::shared_ptr<application::UserActivity>& activity,
                              runtimehost::RestorationCallable handler) override;
};

} // namespace platform::readymade
