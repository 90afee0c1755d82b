#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::runtimehost {

// Passes each application-delegate callback to every registered subscriber
// that responds to it, in registry order. Main thread.
//
// Answers: launch callbacks answer true whatever the subscribers answer; the
// URL-open, user-activity and will-continue callbacks answer the OR of the
// answers, false when nobody responds. Handlers that complete a callback are
// called once, after every responding subscriber called its own (at once
// when nobody responds), except the user-activity restoration handler, which
// is never called when nobody responds.
class SubscriberDispatcher {
public:
    using Application = application::Application;

    static bool willFinishLaunching(Application&, const std::optional<application::LaunchOptions>&);
    static bool didFinishLaunching(Application&, const std::optional<application::LaunchOptions>&);
    static void didBecomeActive(Application&);
    static void willResignActive(Application&);
    static void didEnterBackground(Application&);
    static void willEnterForeground(Application&);
    static void willTerminate(Application&);
    static void didReceiveMemoryWarning(Application&);
    static bool openURL(Application&, const foundation::URL&, const application::OpenURLOptions&);
    // Calls `handler` at most once, asynchronously on the main queue, with the
    // restoring objects of all responding subscribers gathered in one list.
    static bool continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                                     RestorationCallable handler);
    static void handleEventsForBackgroundURLSession(Application&, const std::string& identifier,
                                                    application::CompletionHandler handler);
    static void didRegisterForRemoteNotifications(Application&, const application::Data& deviceToken);
    static void didFailToRegisterForRemoteNotifications(Application&, const foundation::Error&);
    // The fetch result: newData if any subscriber had new data, else failed
    // if any failed, else noData.
    static void didReceiveRemoteNotification(Application&, const modulehost::Dictionary& userInfo,
                                             application::FetchCompletionHandler handler);
    static bool willContinueUserActivityWithType(Application&, const std::string& activityType);
    static void didUpdateUserActivity(Application&, const std::shared_ptr<application::UserActivity>&);
    static void didFailToContinueUserActivity(Application&, const std::string& activityType, const foundation::Error&);
    // Succeeded when any subscriber succeeded.
    static void performActionForShortcutItem(Application&, const application::ShortcutItem&,
                                             application::ShortcutCompletionHandler handler);
    static void performFetch(Application&, application::FetchCompletionHandler handler);
    // The orientations every responding subscriber allows; all but upside
    // down when nobody responds or they allow none in common.
    static std::uint32_t supportedInterfaceOrientations(Application&, const std::shared_ptr<application::Window>&);
    static void customizeRootView(const std::shared_ptr<application::View>& rootView);
};

} // namespace platform::runtimehost
