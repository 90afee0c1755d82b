/*
 * Declares the base that the platform delegate calls into, together with static helpers that move
 * values between platform dictionaries and arrays and the typed option and restoring-object forms.
 * Subclasses customise launching, URL handling and activity continuation by overriding the three
 * virtual operations. The platform entries for these convert their arguments first and then call
 * the operations. The helpers are public and static, so code outside a delegate can reuse them.
 */
#pragma once

#include "application/ApplicationDelegate.h"
#include "application/LaunchOptions.h"
#include "runtimehost/RestorationCallable.h"

#include <memory>
#include <optional>

namespace platform::runtimehost {

// The application delegate base: every callback goes to the subscriber
// dispatcher, which answers. The launch, URL-open and user-activity callbacks
// have two entries: the platform entry (converting the platform forms) and an
// overridable operation that takes the converted forms.
class AppDelegateBase : public application::ApplicationDelegate {
public:
    using Application = application::Application;

    // Overridable operations.
    virtual bool didFinishLaunching(Application&, const std::optional<application::LaunchOptions>&);
    // The options arrive already converted; an absent platform dictionary shows up here as empty
    // options.
    virtual bool openURL(Application&, const foundation::URL&, const application::OpenURLOptions&);
    // handler accepts optional restoring objects and passes them to the platform's handler as an
    // array.
    virtual bool continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                                      RestorationCallable handler);

    // Conversions between the platform forms and the operation forms.
    static std::optional<application::LaunchOptions> launchOptionsFrom(const std::optional<Dictionary>&);
    // Never absent: a missing dictionary gives empty options, unlike launchOptionsFrom.
    static application::OpenURLOptions openURLOptionsFrom(const std::optional<Dictionary>&);
    // Goes the opposite way to openURLOptionsFrom, using each key's rawValue.
    static Dictionary dictionaryFrom(const application::OpenURLOptions&);
    // A null array and absent objects map onto each other; an empty array stays present and empty.
    static std::optional<application::RestoringObjects> restoringObjectsFrom(const application::RestoringArray&);
    static application::RestoringArray restoringArrayFrom(const std::optional<application::RestoringObjects>&);

    // Platform entries.
    bool applicationWillFinishLaunchingWithOptions(Application&, const std::optional<Dictionary>&) override;
    // Converts the options, then calls didFinishLaunching, so an override of that operation also
    // decides this entry's result.
    bool applicationDidFinishLaunchingWithOptions(Application&, const std::optional<Dictionary>&) override;
    bool applicationOpenURLOptions(Application&, const foundation::URL&, const std::optional<Dictionary>&) override;
    // Wraps the platform handler in a RestorationCallable before calling continueUserActivity.
    bool applicationContinueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                                         application::RestorationHandler) override;
    // This entry and those that follow go straight to the dispatcher with their arguments
    // unchanged.
    void applicationDidBecomeActive(Application&) override;
    void applicationWillResignActive(Application&) override;
    void applicationDidEnterBackground(Application&) override;
    void applicationWillEnterForeground(Application&) override;
    void applicationWillTerminate(Application&) override;
    void applicationDidReceiveMemoryWarning(Application&) override;
    void applicationHandleEventsForBackgroundURLSession(Application&, const std::string&,
                                                        application::CompletionHandler) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&, const application::Data&) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&, const foundation::Error&) override;
    void applicationDidReceiveRemoteNotification(Application&, const Dictionary&,
                                                 application::FetchCompletionHandler) override;
    bool applicationWillContinueUserActivityWithType(Application&, const std::string&) override;
    void applicationDidUpdateUserActivity(Application&, const std::shared_ptr<application::UserActivity>&) override;
    void applicationDidFailToContinueUserActivityWithType(Application&, const std::string&,
                                                          const foundation::Error&) override;
    void applicationPerformActionForShortcutItem(Application&, const application::ShortcutItem&,
                                                 application::ShortcutCompletionHandler) override;
    void applicationPerformFetch(Application&, application::FetchCompletionHandler) override;
    std::uint32_t
    applicationSupportedInterfaceOrientationsForWindow(Application&,
                                                       const std::shared_ptr<application::Window>&) override;
};

} // namespace platform::runtimehost
