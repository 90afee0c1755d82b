/*
 * Declares the interface through which the application reports launch, state changes, URLs, user
 * activities, notifications, background work and window orientation. Subclasses override only the
 * callbacks they need, and the defaults below decide what an unhandled callback answers. Each
 * default that receives a completion handler calls it when it is non-empty, so a caller waiting on
 * that handler still gets an answer.
 */
#pragma once

#include "application/DelegateTypes.h"
#include "application/Object.h"
#include "application/UserActivity.h"
#include "application/UserActivityRestoring.h"
#include "application/Window.h"
#include "foundation/Error.h"
#include "foundation/URL.h"
#include "modulehost/NativeValue.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::application {

class Application;

// The callbacks the application sends its delegate, in their platform forms:
// dictionaries are optional (nullopt stands for nil), handlers are blocks.
// Every callback does nothing by default; launch answers true.
class ApplicationDelegate : public Object {
public:
    using Dictionary = modulehost::Dictionary;

    virtual bool applicationWillFinishLaunchingWithOptions(Application&, const std::optional<Dictionary>&)
    {
        return true;
    }
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const std::optional<Dictionary>&)
    {
        return true;
    }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    // Answering false means the URL was not taken; ApplicationMain reports that on standard error
    // and carries on.
    virtual bool applicationOpenURLOptions(Application&, const foundation::URL&, const std::optional<Dictionary>&)
    {
        return false;
    }
    // The default neither keeps nor calls the restoration handler, and answers false, so the
    // activity counts as not taken.
    virtual bool applicationContinueUserActivity(Application&, const std::shared_ptr<UserActivity>&, RestorationHandler)
    {
        return false;
    }
    virtual void applicationHandleEventsForBackgroundURLSession(Application&, const std::string&,
                                                                CompletionHandler handler)
    {
        // The session is treated as handled at once: the handler is called with no result.
        if (handler) handler();
    }
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&, const Data&) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&, const foundation::Error&) {}
    virtual void applicationDidReceiveRemoteNotification(Application&, const Dictionary&,
                                                         FetchCompletionHandler handler)
    {
        // This default and applicationPerformFetch both report noData through the handler.
        if (handler) handler(BackgroundFetchResult::noData);
    }
    virtual bool applicationWillContinueUserActivityWithType(Application&, const std::string&) { return false; }
    virtual void applicationDidUpdateUserActivity(Application&, const std::shared_ptr<UserActivity>&) {}
    virtual void applicationDidFailToContinueUserActivityWithType(Application&, const std::string&,
                                                                  const foundation::Error&)
    {
    }
    virtual void applicationPerformActionForShortcutItem(Application&, const ShortcutItem&,
                                                         ShortcutCompletionHandler handler)
    {
        // The shortcut is reported as not performed.
        if (handler) handler(false);
    }
    virtual void applicationPerformFetch(Application&, FetchCompletionHandler handler)
    {
        if (handler) handler(BackgroundFetchResult::noData);
    }
    virtual std::uint32_t applicationSupportedInterfaceOrientationsForWindow(Application&,
                                                                             const std::shared_ptr<Window>&)
    {
        // Portrait plus both landscapes, bits 1, 3 and 4, so 2 + 8 + 16 = 26; the window argument
        // is not consulted.
        return orientationAllButUpsideDown;
    }
};

} // namespace platform::application
