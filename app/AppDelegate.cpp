/*
 * Application delegate that starts the runtime and routes system events to it. At launch it
 * creates a host delegate with a generated dependency provider, a runtime factory bound to that
 * delegate, and a window covering the main screen; it stores all three and starts the "main"
 * runtime. URL opens go to subscribers first and to the linking manager only if no subscriber
 * takes them. Continued user activities go to both, sharing one wrapped restoration handler.
 * Getters, setters and modify callbacks read, replace or change the three stored objects in place.
 */
#include "app/AppDelegate.h"

#include "app/LaunchOptionsRekeying.h"
#include "app/RestorationHandlerHolder.h"
#include "app/RuntimeHostDelegate.h"
#include "application/ClassRegistry.h"
#include "application/Screen.h"
#include "runtimehost/GeneratedDependencyProvider.h"
#include "runtimehost/LinkingManager.h"
#include "runtimehost/RuntimeFactory.h"
#include "runtimehost/SubscriberDispatcher.h"

namespace plovex {
namespace {

// The class goes by its plain name in the class registry.
const platform::application::ClassRegistrar<AppDelegate> registrar("AppDelegate");

} // namespace

using platform::runtimehost::LinkingManager;
using platform::runtimehost::SubscriberDispatcher;

AppDelegate::~AppDelegate()
{
    // Field order, not the reverse order C++ would use.
    window_.reset();
    // Each reset runs only after the previous member has been released.
    factoryDelegate_.reset();
    runtimeFactory_.reset();
}

std::shared_ptr<AppDelegate::Window> AppDelegate::window() const { return window_; }
void AppDelegate::setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }
// The callback gets the field itself, so it can replace or clear the window.
void AppDelegate::modifyWindow(const std::function<void(std::shared_ptr<Window>&)>& modify) { modify(window_); }

std::shared_ptr<AppDelegate::FactoryDelegate> AppDelegate::factoryDelegate() const { return factoryDelegate_; }
void AppDelegate::setFactoryDelegate(std::shared_ptr<FactoryDelegate> delegate)
{
    factoryDelegate_ = std::move(delegate);
}
void AppDelegate::modifyFactoryDelegate(const std::function<void(std::shared_ptr<FactoryDelegate>&)>& modify)
{
    modify(factoryDelegate_);
}

std::shared_ptr<AppDelegate::RuntimeFactory> AppDelegate::runtimeFactory() const { return runtimeFactory_; }
void AppDelegate::setRuntimeFactory(std::shared_ptr<RuntimeFactory> factory) { runtimeFactory_ = std::move(factory); }
void AppDelegate::modifyRuntimeFactory(const std::function<void(std::shared_ptr<RuntimeFactory>&)>& modify)
{
    modify(runtimeFactory_);
}

bool AppDelegate::didFinishLaunching(Application& app,
                                     const std::optional<platform::application::LaunchOptions>& options)
{
    auto delegate = std::make_shared<RuntimeHostDelegate>();
    // The factory is bound to the host delegate, which gets its dependency provider before the
    // runtime starts.
    auto factory = std::make_shared<platform::runtimehost::RuntimeFactory>(delegate);
    delegate->setDependencyProvider(std::make_shared<platform::runtimehost::GeneratedDependencyProvider>());
    // Both are stored before the runtime starts.
    setFactoryDelegate(delegate);
    setRuntimeFactory(factory);

    const auto bounds = platform::application::Screen::mainScreen()->bounds();
    setWindow(std::make_shared<Window>(bounds));
    // Read back through the getter, so the runtime gets the window that is stored.
    const auto startWindow = window();

    std::optional<Dictionary> startOptions;
    // Without launch options the runtime gets none; otherwise their keys are rekeyed and converted
    // to a platform dictionary.
    if (options) startOptions = platformDictionary(rekeyLaunchOptions(*options));
    factory->startRuntime("main", startWindow, startOptions);

    // Subscribers get the original launch options, not the rekeyed ones, and their answer is the
    // launch result.
    return SubscriberDispatcher::didFinishLaunching(app, options);
}

bool AppDelegate::applicationOpenURLOptions(Application& app, const platform::foundation::URL& url,
                                            const std::optional<Dictionary>& options)
{
    return openURL(app, url, openURLOptionsFrom(options));
}

bool AppDelegate::openURL(Application& app, const platform::foundation::URL& url,
                          const platform::application::OpenURLOptions& options)
{
    // A subscriber that takes the URL ends the call; the linking manager gets it only otherwise,
    // with the options converted back to a dictionary.
    if (SubscriberDispatcher::openURL(app, url, options)) return true;
    return LinkingManager::openURL(app, url, dictionaryFrom(options));
}

bool AppDelegate::applicationContinueUserActivity(Application& app,
                                                  const std::shared_ptr<platform::application::UserActivity>& activity,
                                                  platform::application::RestorationHandler handler)
{
    // The system handler is held in a shared holder, and what continueUserActivity receives is a
    // forwarding callable over it.
    auto holder = std::make_shared<RestorationHandlerHolder>(std::move(handler));
    auto forwarding = forwardingHandler(std::move(holder));
    return continueUserActivity(app, activity, std::move(forwarding));
}

bool AppDelegate::continueUserActivity(Application& app,
                                       const std::shared_ptr<platform::application::UserActivity>& activity,
                                       platform::runtimehost::RestorationCallable handler)
{
    bool taken = false;
    {
        // The linking manager's block lives only in this scope, which ends before the handler is
        // moved to the subscribers.
        auto block = linkingManagerHandler(handler);
        taken = LinkingManager::continueUserActivity(app, activity, block);
    }
    // Subscribers are called even when the linking manager took the activity; both answers are
    // computed before being combined.
    const bool subscribersTook = SubscriberDispatcher::continueUserActivity(app, activity, std::move(handler));
    return taken || subscribersTook;
}

} // namespace plovex
