/*
 * Declares the subscriber interface: one virtual method per AppDelegateCallback, each with a
 * default answer, plus a callback set fixed at construction. Listing a callback and overriding its
 * method are separate steps, as ScreenOrientationSubscriber shows by naming both callbacks it
 * overrides in its constructor. Handler-taking defaults are defined out of line and call their
 * handlers.
 */
#pragma once

#include "application/Application.h"
#include "application/DelegateTypes.h"
#include "application/LaunchOptions.h"
#include "application/Object.h"
#include "application/UserActivity.h"
#include "application/View.h"
#include "application/Window.h"
#include "foundation/Error.h"
#include "foundation/URL.h"
#include "runtimehost/AppDelegateCallback.h"
#include "runtimehost/RestorationCallable.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::runtimehost {

// Base of the application-delegate subscribers. A subscriber declares the
// callbacks it responds to and overrides those whose answer below does not suit
// it; the dispatcher never sends it any other.
class AppDelegateSubscriber : public application::Object {
public:
    using Application = application::Application;

    // The default empty set makes respondsTo false for every callback.
    explicit AppDelegateSubscriber(AppDelegateCallbacks respondsTo = {});

    // Checks only the declared set, not whether the matching method is overridden.
    bool respondsTo(AppDelegateCallback callback) const { return respondsTo_.contains(callback); }

    // Both launch callbacks answer true by default, so listing them without an override lets the
    // launch go on.
    virtual bool willFinishLaunching(Application&, const std::optional<application::LaunchOptions>&) { return true; }
    virtual bool didFinishLaunching(Application&, const std::optional<application::LaunchOptions>&) { return true; }
    virtual void didBecomeActive(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
    // openURL and continueUserActivity answer false by default, meaning not handled, and
    // continueUserActivity leaves its restoration callable uncalled.
    virtual bool openURL(Application&, const foundation::URL&, const application::OpenURLOptions&) { return false; }
    virtual bool continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                                      RestorationCallable)
    {
        return false;
    }
    virtual void handleEventsForBackgroundURLSession(Application&, const std::string&,
                                                     application::CompletionHandler handler);
    virtual void didRegisterForRemoteNotifications(Application&, const application::Data&) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const foundation::Error&) {}
    virtual void didReceiveRemoteNotification(Application&, const modulehost::Dictionary&,
                                              application::FetchCompletionHandler handler);
    virtual bool willContinueUserActivityWithType(Application&, const std::string&) { return false; }
    virtual void didUpdateUserActivity(Application&, const std::shared_ptr<application::UserActivity>&) {}
    virtual void didFailToContinueUserActivity(Application&, const std::string&, const foundation::Error&) {}
    virtual void performActionForShortcutItem(Application&, const application::ShortcutItem&,
                                              application::ShortcutCompletionHandler handler);
    virtual void performFetch(Application&, application::FetchCompletionHandler handler);
    // The default is the same value as ScreenOrientationViewController::defaultOrientations,
    // because both are orientationAllButUpsideDown.
    virtual std::uint32_t supportedInterfaceOrientations(Application&, const std::shared_ptr<application::Window>&)
    {
        return application::orientationAllButUpsideDown;
    }
    // Gets the runtime's root view once it exists.
    virtual void customizeRootView(const std::shared_ptr<application::View>&) {}

private:
    // Set once in the constructor; no member changes it afterwards.
    AppDelegateCallbacks respondsTo_;
};

} // namespace platform::runtimehost
