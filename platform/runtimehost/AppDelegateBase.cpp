/*
 * Converts between the platform's dictionaries, optionals and shared arrays and the typed forms
 * that subscribers take, then forwards each delegate callback to SubscriberDispatcher. The
 * did-finish-launching, URL and user-activity entries route through the virtual operations rather
 * than straight to the dispatcher, so a subclass overriding didFinishLaunching, openURL or
 * continueUserActivity receives those callbacks already converted. Will-finish-launching has no
 * such operation and reaches the dispatcher directly. Every other entry passes its arguments on
 * unchanged and moves completion handlers instead of copying them.
 */
#include "runtimehost/AppDelegateBase.h"

#include "application/LoadHooks.h"
#include "runtimehost/ProviderLoader.h"
#include "runtimehost/SubscriberDispatcher.h"

namespace platform::runtimehost {
namespace {

// The class-load hook of the delegate base: the subscriber registry is filled
// before any application delegate exists.
const application::LoadHookRegistrar providerLoader(application::loadOrderModuleHost, loadProviders);

} // namespace

using Dispatcher = SubscriberDispatcher;

// The default operation returns whatever the dispatcher answers; an override replaces that answer
// unless it calls this base version.
bool AppDelegateBase::didFinishLaunching(Application& app, const std::optional<application::LaunchOptions>& options)
{
    return Dispatcher::didFinishLaunching(app, options);
}

bool AppDelegateBase::openURL(Application& app, const foundation::URL& url, const application::OpenURLOptions& options)
{
    return Dispatcher::openURL(app, url, options);
}

bool AppDelegateBase::continueUserActivity(Application& app, const std::shared_ptr<application::UserActivity>& activity,
                                           RestorationCallable handler)
{
    // The handler is taken by value and moved on, so the dispatcher receives the only copy this
    // call holds.
    return Dispatcher::continueUserActivity(app, activity, std::move(handler));
}

std::optional<application::LaunchOptions>
AppDelegateBase::launchOptionsFrom(const std::optional<Dictionary>& dictionary)
{
    // An absent dictionary stays absent instead of becoming empty options, so subscribers can tell
    // a launch without options from one with an empty dictionary.
    if (!dictionary) return std::nullopt;
    application::LaunchOptions options;
    // Each raw key is wrapped in LaunchOptionsKey with its value, e.g. a dictionary with one key
    // "a" gives one option keyed LaunchOptionsKey{"a"}.
    for (const auto& [key, value] : *dictionary) options.emplace(application::LaunchOptionsKey{key}, value);
    return options;
}

application::OpenURLOptions AppDelegateBase::openURLOptionsFrom(const std::optional<Dictionary>& dictionary)
{
    // Unlike launchOptionsFrom, an absent dictionary yields empty options, because openURL takes
    // options and not an optional.
    application::OpenURLOptions options;
    if (dictionary) {
        for (const auto& [key, value] : *dictionary) options.emplace(application::OpenURLOptionsKey{key}, value);
    }
    return options;
}

AppDelegateBase::Dictionary AppDelegateBase::dictionaryFrom(const application::OpenURLOptions& options)
{
    Dictionary dictionary;
    // Each key is unwrapped to its rawValue, the form that openURLOptionsFrom wraps.
    for (const auto& [key, value] : options) dictionary.emplace(key.rawValue, value);
    return dictionary;
}

std::optional<application::RestoringObjects>
AppDelegateBase::restoringObjectsFrom(const application::RestoringArray& array)
{
    // A null array becomes absent, and a present array yields its objects.
    if (!array) return std::nullopt;
    return *array;
}

application::RestoringArray
AppDelegateBase::restoringArrayFrom(const std::optional<application::RestoringObjects>& objects)
{
    // Absent objects become a null array and present ones a new shared array, so null and empty
    // stay distinct in both directions.
    if (!objects) return nullptr;
    return std::make_shared<const application::RestoringObjects>(*objects);
}

bool AppDelegateBase::applicationWillFinishLaunchingWithOptions(Application& app,
                                                                const std::optional<Dictionary>& options)
{
    // No overridable operation exists for will-finish-launching, so it goes to the dispatcher
    // directly.
    return Dispatcher::willFinishLaunching(app, launchOptionsFrom(options));
}

bool AppDelegateBase::applicationDidFinishLaunchingWithOptions(Application& app,
                                                               const std::optional<Dictionary>& options)
{
    // Calling the virtual operation lets a subclass override decide this entry's answer.
    return didFinishLaunching(app, launchOptionsFrom(options));
}

bool AppDelegateBase::applicationOpenURLOptions(Application& app, const foundation::URL& url,
                                                const std::optional<Dictionary>& options)
{
    return openURL(app, url, openURLOptionsFrom(options));
}

bool AppDelegateBase::applicationContinueUserActivity(Application& app,
                                                      const std::shared_ptr<application::UserActivity>& activity,
                                                      application::RestorationHandler handler)
{
    // The platform handler is wrapped so subscribers can pass optional objects, which the wrapper
    // converts to a restoring array. Both the handler and the callable it holds are tested, so an
    // unset or empty platform handler turns the call into a no-op.
    RestorationCallable callable = [handler =
                                        std::move(handler)](std::optional<application::RestoringObjects> objects) {
        if (handler && *handler) (*handler)(restoringArrayFrom(objects));
    };
    // The wrapper is moved into the operation, which may keep it and call it later.
    return continueUserActivity(app, activity, std::move(callable));
}

// Lifecycle entries have no arguments to convert and no answer to return.
void AppDelegateBase::applicationDidBecomeActive(Application& app) { Dispatcher::didBecomeActive(app); }
void AppDelegateBase::applicationWillResignActive(Application& app) { Dispatcher::willResignActive(app); }
void AppDelegateBase::applicationDidEnterBackground(Application& app) { Dispatcher::didEnterBackground(app); }
void AppDelegateBase::applicationWillEnterForeground(Application& app) { Dispatcher::willEnterForeground(app); }
void AppDelegateBase::applicationWillTerminate(Application& app) { Dispatcher::willTerminate(app); }
void AppDelegateBase::applicationDidReceiveMemoryWarning(Application& app) { Dispatcher::didReceiveMemoryWarning(app); }

void AppDelegateBase::applicationHandleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                                     application::CompletionHandler handler)
{
    // The completion handler is moved on; the base subscriber's version calls it at once with no
    // result.
    Dispatcher::handleEventsForBackgroundURLSession(app, identifier, std::move(handler));
}

void AppDelegateBase::applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& app,
                                                                                  const application::Data& token)
{
    Dispatcher::didRegisterForRemoteNotifications(app, token);
}

void AppDelegateBase::applicationDidFailToRegisterForRemoteNotificationsWithError(Application& app,
                                                                                  const foundation::Error& error)
{
    Dispatcher::didFailToRegisterForRemoteNotifications(app, error);
}

void AppDelegateBase::applicationDidReceiveRemoteNotification(Application& app, const Dictionary& userInfo,
                                                              application::FetchCompletionHandler handler)
{
    // userInfo is forwarded as the raw dictionary, with no typed conversion as launch options get.
    Dispatcher::didReceiveRemoteNotification(app, userInfo, std::move(handler));
}

bool AppDelegateBase::applicationWillContinueUserActivityWithType(Application& app, const std::string& type)
{
    return Dispatcher::willContinueUserActivityWithType(app, type);
}

void AppDelegateBase::applicationDidUpdateUserActivity(Application& app,
                                                       const std::shared_ptr<application::UserActivity>& activity)
{
    Dispatcher::didUpdateUserActivity(app, activity);
}

void AppDelegateBase::applicationDidFailToContinueUserActivityWithType(Application& app, const std::string& type,
                                                                       const foundation::Error& error)
{
    Dispatcher::didFailToContinueUserActivity(app, type, error);
}

void AppDelegateBase::applicationPerformActionForShortcutItem(Application& app, const application::ShortcutItem& item,
                                                              application::ShortcutCompletionHandler handler)
{
    // The base subscriber answers this handler with false, meaning the shortcut was not handled.
    Dispatcher::performActionForShortcutItem(app, item, std::move(handler));
}

void AppDelegateBase::applicationPerformFetch(Application& app, application::FetchCompletionHandler handler)
{
    Dispatcher::performFetch(app, std::move(handler));
}

std::uint32_t
AppDelegateBase::applicationSupportedInterfaceOrientationsForWindow(Application& app,
                                                                    const std::shared_ptr<application::Window>& window)
{
    // The orientations come from the dispatcher; ScreenOrientationSubscriber contributes its root
    // controller's set.
    return Dispatcher::supportedInterfaceOrientations(app, window);
}

} // namespace platform::runtimehost
