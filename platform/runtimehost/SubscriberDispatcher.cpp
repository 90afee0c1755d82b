/*
 * Fans each application-delegate callback out to the registry's subscribers that respond to it.
 * Plain notifications call each responder in turn, and boolean callbacks answer true if any
 * responder did. Callbacks carrying a completion handler use a shared Gathering, which waits for
 * one answer from every responder, combines the answers and calls the original handler once.
 * Orientation masks are intersected, with a fallback when nothing remains.
 */
#include "runtimehost/SubscriberDispatcher.h"

#include "dispatch/MainQueue.h"
#include "runtimehost/SubscriberRegistry.h"

#include <mutex>

namespace platform::runtimehost {
namespace {

using Callback = AppDelegateCallback;
using application::BackgroundFetchResult;

// The responder list is fetched anew on each dispatch, so the expected counts below match the
// subscribers actually called.
std::vector<std::shared_ptr<AppDelegateSubscriber>> responders(Callback callback)
{
    return SubscriberRegistry::shared().subscribersRespondingTo(callback);
}

template <class F>
void forEachResponder(Callback callback, F&& call)
{
    for (const auto& subscriber : responders(callback)) call(*subscriber);
}

// Collects one result from each of `expected` callers (any thread) and then
// completes once with the combined result.
template <class Result>
class Gathering {
public:
    using Combine = std::function<Result(Result, Result)>;
    using Complete = std::function<void(Result)>;

    // remaining_ starts at the number of responders; result_ folds their answers through combine_
    // in arrival order.
    Gathering(std::size_t expected, Result initial, Combine combine, Complete complete)
        : remaining_(expected), result_(std::move(initial)), combine_(std::move(combine)),
          complete_(std::move(complete))
    {
    }

    // Each caller's share may be delivered once; later deliveries of the
    // same share are ignored.
    std::function<void(Result)> share(const std::shared_ptr<Gathering>& self)
    {
        // Each share gets its own once_flag, so a responder calling its completion twice counts
        // once and decrements remaining_ at most once.
        auto delivered = std::make_shared<std::once_flag>();
        // Capturing self keeps the gathering alive while any share exists, even after the
        // dispatching call has returned.
        return
            [self, delivered](Result result) { std::call_once(*delivered, [&] { self->deliver(std::move(result)); }); };
    }

private:
    void deliver(Result result)
    {
        Complete complete;
        Result combined;
        {
            std::lock_guard lock(mutex_);
            // Combining happens under the lock, so answers arriving on different threads are
            // folded one at a time.
            result_ = combine_(std::move(result_), std::move(result));
            // Returns until the last expected answer arrives: with 3 responders, the third
            // delivery takes remaining_ from 1 to 0 and completes.
            if (--remaining_ != 0) return;
            complete = std::move(complete_);
            combined = std::move(result_);
        }
        // The completion is moved out and called after unlocking, so it runs once and never while
        // this mutex is held.
        if (complete) complete(std::move(combined));
    }

    std::mutex mutex_;
    std::size_t remaining_;
    Result result_;
    Combine combine_;
    Complete complete_;
};

// newData outranks failed, which outranks noData: noData with failed gives failed, and failed with
// newData gives newData.
BackgroundFetchResult combineFetch(BackgroundFetchResult a, BackgroundFetchResult b)
{
    if (a == BackgroundFetchResult::newData || b == BackgroundFetchResult::newData)
        return BackgroundFetchResult::newData;
    if (a == BackgroundFetchResult::failed || b == BackgroundFetchResult::failed) return BackgroundFetchResult::failed;
    return BackgroundFetchResult::noData;
}

template <class Result, class Call>
void gatherCompletions(Callback callback, Result initial, typename Gathering<Result>::Combine combine,
                       std::function<void(Result)> handler, Call&& call)
{
    auto subscribers = responders(callback);
    // With no responders the handler is answered immediately with the initial value.
    if (subscribers.empty()) {
        if (handler) handler(initial);
        return;
    }
    // The wrapper tolerates an empty handler at completion time.
    auto gathering = std::make_shared<Gathering<Result>>(subscribers.size(), initial, std::move(combine),
                                                         [handler = std::move(handler)](Result result) {
                                                             if (handler) handler(std::move(result));
                                                         });
    // Each responder gets its own share; the gathering completes only once every one of them has
    // answered.
    for (const auto& subscriber : subscribers) call(*subscriber, gathering->share(gathering));
}

} // namespace

bool SubscriberDispatcher::willFinishLaunching(Application& app,
                                               const std::optional<application::LaunchOptions>& options)
{
    forEachResponder(Callback::willFinishLaunching, [&](auto& s) { s.willFinishLaunching(app, options); });
    // Launch callbacks always answer true, whatever the responders do.
    return true;
}

bool SubscriberDispatcher::didFinishLaunching(Application& app,
                                              const std::optional<application::LaunchOptions>& options)
{
    forEachResponder(Callback::didFinishLaunching, [&](auto& s) { s.didFinishLaunching(app, options); });
    return true;
}

void SubscriberDispatcher::didBecomeActive(Application& app)
{
    forEachResponder(Callback::didBecomeActive, [&](auto& s) { s.didBecomeActive(app); });
}

void SubscriberDispatcher::willResignActive(Application& app)
{
    forEachResponder(Callback::willResignActive, [&](auto& s) { s.willResignActive(app); });
}

void SubscriberDispatcher::didEnterBackground(Application& app)
{
    forEachResponder(Callback::didEnterBackground, [&](auto& s) { s.didEnterBackground(app); });
}

void SubscriberDispatcher::willEnterForeground(Application& app)
{
    forEachResponder(Callback::willEnterForeground, [&](auto& s) { s.willEnterForeground(app); });
}

void SubscriberDispatcher::willTerminate(Application& app)
{
    forEachResponder(Callback::willTerminate, [&](auto& s) { s.willTerminate(app); });
}

void SubscriberDispatcher::didReceiveMemoryWarning(Application& app)
{
    forEachResponder(Callback::didReceiveMemoryWarning, [&](auto& s) { s.didReceiveMemoryWarning(app); });
}

bool SubscriberDispatcher::openURL(Application& app, const foundation::URL& url,
                                   const application::OpenURLOptions& options)
{
    bool taken = false;
    // openURL is called before ||, so every responder sees the URL even after one has taken it.
    forEachResponder(Callback::openURL, [&](auto& s) { taken = s.openURL(app, url, options) || taken; });
    return taken;
}

bool SubscriberDispatcher::continueUserActivity(Application& app,
                                                const std::shared_ptr<application::UserActivity>& activity,
                                                RestorationCallable handler)
{
    auto subscribers = responders(Callback::continueUserActivity);
    // With no responders it answers false and never calls the restoration handler.
    if (subscribers.empty()) return false;
    using Objects = application::RestoringObjects;
    auto gathering = std::make_shared<Gathering<Objects>>(
        subscribers.size(), Objects{},
        [](Objects gathered, Objects more) {
            // Restoring objects are concatenated in arrival order.
            gathered.insert(gathered.end(), more.begin(), more.end());
            return gathered;
        },
        [handler = std::move(handler)](Objects gathered) mutable {
            // The combined objects reach the caller's handler on the main queue, whichever thread
            // answered last.
            dispatch::MainQueue::shared().async(
                [handler = std::move(handler), gathered = std::move(gathered)]() mutable {
                    if (handler) handler(std::move(gathered));
                });
        });
    bool taken = false;
    for (const auto& subscriber : subscribers) {
        auto share = gathering->share(gathering);
        // A responder answering nil contributes an empty list but still counts as its answer.
        RestorationCallable own = [share](std::optional<Objects> objects) { share(objects.value_or(Objects{})); };
        // The return value reports whether any responder took the activity, independently of when
        // the restoration answers arrive.
        taken = subscriber->continueUserActivity(app, activity, std::move(own)) || taken;
    }
    return taken;
}

void SubscriberDispatcher::handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                                               application::CompletionHandler handler)
{
    using Done = std::monostate;
    // Completion-only callback: the monostate result just counts answers, and the handler fires
    // once every responder has called its own, or at once when there are none.
    gatherCompletions<Done>(
        Callback::handleEventsForBackgroundURLSession, Done{}, [](Done, Done) { return Done{}; },
        [handler = std::move(handler)](Done) {
            // The caller's completion takes no argument, so the Done is dropped.
            if (handler) handler();
        },
        [&](AppDelegateSubscriber& s, std::function<void(Done)> share) {
            // Each responder's plain completion is adapted to deliver a Done into its share.
            s.handleEventsForBackgroundURLSession(app, identifier, [share] { share(Done{}); });
        });
}

void SubscriberDispatcher::didRegisterForRemoteNotifications(Application& app, const application::Data& deviceToken)
{
    forEachResponder(Callback::didRegisterForRemoteNotifications,
                     [&](auto& s) { s.didRegisterForRemoteNotifications(app, deviceToken); });
}

void SubscriberDispatcher::didFailToRegisterForRemoteNotifications(Application& app, const foundation::Error& error)
{
    forEachResponder(Callback::didFailToRegisterForRemoteNotifications,
                     [&](auto& s) { s.didFailToRegisterForRemoteNotifications(app, error); });
}

void SubscriberDispatcher::didReceiveRemoteNotification(Application& app, const modulehost::Dictionary& userInfo,
                                                        application::FetchCompletionHandler handler)
{
    // Results combine with combineFetch starting from noData, so answers noData, failed and
    // newData give newData.
    gatherCompletions<BackgroundFetchResult>(
        Callback::didReceiveRemoteNotification, BackgroundFetchResult::noData, combineFetch, std::move(handler),
        [&](AppDelegateSubscriber& s, std::function<void(BackgroundFetchResult)> share) {
            s.didReceiveRemoteNotification(app, userInfo, std::move(share));
        });
}

bool SubscriberDispatcher::willContinueUserActivityWithType(Application& app, const std::string& activityType)
{
    bool taken = false;
    // Answers true when any responder will continue the activity; every responder is still asked.
    forEachResponder(Callback::willContinueUserActivityWithType,
                     [&](auto& s) { taken = s.willContinueUserActivityWithType(app, activityType) || taken; });
    return taken;
}

void SubscriberDispatcher::didUpdateUserActivity(Application& app,
                                                 const std::shared_ptr<application::UserActivity>& activity)
{
    forEachResponder(Callback::didUpdateUserActivity, [&](auto& s) { s.didUpdateUserActivity(app, activity); });
}

void SubscriberDispatcher::didFailToContinueUserActivity(Application& app, const std::string& activityType,
                                                         const foundation::Error& error)
{
    forEachResponder(Callback::didFailToContinueUserActivity,
                     [&](auto& s) { s.didFailToContinueUserActivity(app, activityType, error); });
}

void SubscriberDispatcher::performActionForShortcutItem(Application& app, const application::ShortcutItem& item,
                                                        application::ShortcutCompletionHandler handler)
{
    // The shortcut counts as handled when any responder answers true; with no responders the
    // answer is false.
    gatherCompletions<bool>(
        Callback::performActionForShortcutItem, false, [](bool a, bool b) { return a || b; }, std::move(handler),
        [&](AppDelegateSubscriber& s, std::function<void(bool)> share) {
            s.performActionForShortcutItem(app, item, std::move(share));
        });
}

void SubscriberDispatcher::performFetch(Application& app, application::FetchCompletionHandler handler)
{
    // Background fetch combines its answers the same way as remote notifications.
    gatherCompletions<BackgroundFetchResult>(
        Callback::performFetch, BackgroundFetchResult::noData, combineFetch, std::move(handler),
        [&](AppDelegateSubscriber& s, std::function<void(BackgroundFetchResult)> share) {
            s.performFetch(app, std::move(share));
        });
}

std::uint32_t SubscriberDispatcher::supportedInterfaceOrientations(Application& app,
                                                                   const std::shared_ptr<application::Window>& window)
{
    // Starts from all orientations and intersects each responder's mask.
    std::uint32_t allowed = application::orientationAll;
    bool anyone = false;
    forEachResponder(Callback::supportedInterfaceOrientations, [&](auto& s) {
        allowed &= s.supportedInterfaceOrientations(app, window);
        anyone = true;
    });
    // With no responder or an empty intersection the mask falls back to all but upside down; for
    // example, masks that share no orientation give that fallback.
    if (!anyone || allowed == 0) return application::orientationAllButUpsideDown;
    return allowed;
}

void SubscriberDispatcher::customizeRootView(const std::shared_ptr<application::View>& rootView)
{
    // Every responding subscriber customises the same root view in turn.
    forEachResponder(Callback::customizeRootView, [&](auto& s) { s.customizeRootView(rootView); });
}

} // namespace platform::runtimehost
