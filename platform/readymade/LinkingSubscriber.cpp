#include "readymade/LinkingSubscriber.h"

namespace platform::readymade {

using runtimehost::AppDelegateCallback;

LinkingSubscriber::LinkingSubscriber()
    : AppDelegateSubscriber({AppDelegateCallback::openURL, AppDelegateCallback::continueUserActivity})
{
}

bool LinkingSubscriber::openURL(Application&, const foundation::URL& url, const application::OpenURLOptions&)
{
    lastURL_ = url.absoluteString();
    return false;
}

bool LinkingSubscriber::continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>& activity,
                                             runtimehost::RestorationCallable handler)
{
    if (activity && activity->activityType() == application::UserActivity::browsingWebType && activity->webpageURL())
        lastURL_ = activity->webpageURL()->absoluteString();
    if (handler) handler(std::nullopt);
    return false;
}

} // namespace platform::readymade
