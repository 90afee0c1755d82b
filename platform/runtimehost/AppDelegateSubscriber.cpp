/*
 * Gives the base subscriber's handler-taking callbacks their defaults: each one calls its
 * completion handler, when set, with a neutral answer, so whoever waits on the handler still gets
 * a reply.
 */
#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::runtimehost {

AppDelegateSubscriber::AppDelegateSubscriber(AppDelegateCallbacks respondsTo) : respondsTo_(respondsTo) {}

void AppDelegateSubscriber::handleEventsForBackgroundURLSession(Application&, const std::string&,
                                                                application::CompletionHandler handler)
{
    if (handler) handler();
}

void AppDelegateSubscriber::didReceiveRemoteNotification(Application&, const modulehost::Dictionary&,
                                                         application::FetchCompletionHandler handler)
{
    // noData reports that nothing new was fetched for the notification.
    if (handler) handler(application::BackgroundFetchResult::noData);
}

void AppDelegateSubscriber::performActionForShortcutItem(Application&, const application::ShortcutItem&,
                                                         application::ShortcutCompletionHandler handler)
{
    // false reports that the shortcut was not handled.
    if (handler) handler(false);
}

void AppDelegateSubscriber::performFetch(Application&, application::FetchCompletionHandler handler)
{
    // A fetch the base does not perform is reported as bringing no data.
    if (handler) handler(application::BackgroundFetchResult::noData);
}

} // namespace platform::runtimehost
