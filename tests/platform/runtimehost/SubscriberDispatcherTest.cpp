/*
 * Tests how SubscriberDispatcher fans each app delegate callback out to the subscribers in the
 * shared SubscriberRegistry and combines their answers. Each FakeSubscriber declares which
 * callbacks it responds to and appends a line to the fixture's log when called, so tests can check
 * that only responders are called, and in registration order. For callbacks with completion
 * handlers, the tests check how often the final handler runs, whether it waits for the main queue
 * and how long it is kept alive, draining the main queue to run deferred work. The registry and
 * main queue are cleared before and after each test because both are shared.
 */
#include "FakeSubscriber.h"

#include "dispatch/MainQueue.h"
#include "runtimehost/SubscriberDispatcher.h"
#include "runtimehost/SubscriberRegistry.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform::runtimehost {
namespace {

using testing::FakeSubscriber;
using Callback = AppDelegateCallback;
using application::RestoringObjects;

// Does nothing; only its identity matters when the gathered restoring objects are compared.
class Restorer : public application::UserActivityRestoring {
public:
    void restoreUserActivityState(const application::UserActivity&) override {}
};

class SubscriberDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SubscriberRegistry::shared().clear();
        dispatch::MainQueue::shared().drain();
    }
    void TearDown() override
    {
        SubscriberRegistry::shared().clear();
        dispatch::MainQueue::shared().drain();
    }

    // Registers a FakeSubscriber that logs into this fixture's log; answer is what it returns from
    // callbacks with a boolean result, and the subscriber is returned so tests can set its hooks.
    std::shared_ptr<FakeSubscriber> add(const std::string& name, AppDelegateCallbacks callbacks, bool answer = false)
    {
        auto subscriber = std::make_shared<FakeSubscriber>(name, callbacks, &log);
        subscriber->answer = answer;
        SubscriberRegistry::shared().addSubscriber(subscriber);
        return subscriber;
    }

    application::Application app;
    std::vector<std::string> log;
    const foundation::URL url = *foundation::URL::fromString("https://example.com/x");
    const std::shared_ptr<application::UserActivity> activity =
        std::make_shared<application::UserActivity>("com.example.reading");
};

TEST_F(SubscriberDispatcherTest, LaunchAnswersTrueWhateverTheSubscribersAnswer)
{
    // didFinishLaunching returns true with no subscribers and when every responder returns false;
    // "b" does not respond to launch, so it is not logged.
    EXPECT_TRUE(SubscriberDispatcher::didFinishLaunching(app, std::nullopt));
    add("a", {Callback::didFinishLaunching}, false);
    add("b", {Callback::openURL}, false);
    add("c", {Callback::didFinishLaunching}, false);
    EXPECT_TRUE(SubscriberDispatcher::didFinishLaunching(app, std::nullopt));
    EXPECT_EQ(log, (std::vector<std::string>{"a:launch", "c:launch"}));
}

struct OpenCase {
    std::vector<bool> answers;
    bool expected;
};

TEST_F(SubscriberDispatcherTest, URLOpenAsksEveryResponderAndORsTheAnswers)
{
    // Each case rebuilds the registry; "silent" answers true but responds only to didBecomeActive,
    // so it must not change the result. The result is the OR of the answers, and a log size equal
    // to the number of answers shows that every responder is called even after one says true.
    const OpenCase cases[] = {
        {{}, false},           {{false}, false},           {{true}, true},          {{true, false}, true},
        {{false, true}, true}, {{true, true, true}, true}, {{false, false}, false},
    };
    for (const auto& c : cases) {
        SubscriberRegistry::shared().clear();
        log.clear();
        add("silent", {Callback::didBecomeActive}, true);
        for (std::size_t i = 0; i < c.answers.size(); ++i) add(std::to_string(i), {Callback::openURL}, c.answers[i]);
        EXPECT_EQ(SubscriberDispatcher::openURL(app, url, {}), c.expected);
        EXPECT_EQ(log.size(), c.answers.size());
    }
}

TEST_F(SubscriberDispatcherTest, UserActivityWithoutRespondersNeverCallsTheHandler)
{
    // The only subscriber does not respond to continueUserActivity, so the call returns false and
    // the handler is never queued, even after a drain.
    add("other", {Callback::openURL}, true);
    int calls = 0;
    EXPECT_FALSE(SubscriberDispatcher::continueUserActivity(app, activity, [&](auto) { ++calls; }));
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(SubscriberDispatcherTest, UserActivityHandlerRunsOnceOnTheMainQueueWithEverythingGathered)
{
    // "a" calls its handler twice and the second call is dropped, "b" gives second and answers
    // true, and "c" gives nullopt, which adds nothing; the final handler runs once after the drain
    // with {first, second} in responder order, and the result is true because of "b".
    auto first = std::make_shared<Restorer>();
    auto second = std::make_shared<Restorer>();
    add("a", {Callback::continueUserActivity}, false)->onRestorationHandler = [&](RestorationCallable handler) {
        handler(RestoringObjects{first});
        handler(RestoringObjects{second}); // a second call of the same handler is ignored
    };
    add("b", {Callback::continueUserActivity}, true)->onRestorationHandler = [&](RestorationCallable handler) {
        handler(RestoringObjects{second});
    };
    add("c", {Callback::continueUserActivity}, false)->onRestorationHandler = [](RestorationCallable handler) {
        handler(std::nullopt);
    };

    std::vector<std::optional<RestoringObjects>> received;
    EXPECT_TRUE(
        SubscriberDispatcher::continueUserActivity(app, activity, [&](auto objects) { received.push_back(objects); }));
    EXPECT_TRUE(received.empty()) << "called synchronously";
    dispatch::MainQueue::shared().drain();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0]);
    EXPECT_EQ(*received[0], (RestoringObjects{first, second}));
}

TEST_F(SubscriberDispatcherTest, UserActivityHandlerGetsAnEmptyListNotNothing)
{
    // The only responder answers false and passes nullopt, yet the final handler still runs once
    // with an empty list rather than nullopt.
    add("a", {Callback::continueUserActivity})->onRestorationHandler = [](RestorationCallable handler) {
        handler(std::nullopt);
    };
    std::vector<std::optional<RestoringObjects>> received;
    EXPECT_FALSE(
        SubscriberDispatcher::continueUserActivity(app, activity, [&](auto objects) { received.push_back(objects); }));
    dispatch::MainQueue::shared().drain();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].has_value());
    EXPECT_TRUE(received[0]->empty());
}

TEST_F(SubscriberDispatcherTest, UserActivityHandlerWaitsForTheLastResponderEvenOnAnotherThread)
{
    RestorationCallable kept;
    // "now" completes at once while "later" keeps its handler, so after a drain nothing has run;
    // the captured token shows the dispatcher keeps the final handler alive. Completing from
    // another thread still defers the call to the main queue, and dropping kept releases the last
    // reference.
    add("now", {Callback::continueUserActivity})->onRestorationHandler = [](RestorationCallable handler) {
        handler(std::nullopt);
    };
    add("later", {Callback::continueUserActivity})->onRestorationHandler = [&](RestorationCallable handler) {
        kept = std::move(handler);
    };
    int calls = 0;
    std::weak_ptr<int> handlerAlive;
    {
        auto token = std::make_shared<int>(0);
        handlerAlive = token;
        SubscriberDispatcher::continueUserActivity(app, activity, [&calls, token](auto) { ++calls; });
    }
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(handlerAlive.expired()) << "the dispatch holds the handler while it may call it";
    std::thread other([&] { kept(std::nullopt); });
    other.join();
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(calls, 1);
    kept = nullptr;
    EXPECT_TRUE(handlerAlive.expired());
}

TEST_F(SubscriberDispatcherTest, UserActivityHandlerIsLetGoWhenAResponderDropsItsOwn)
{
    // A responder that discards its handler without calling it; the dispatcher then lets go of the
    // final handler at once, without any drain.
    add("drops", {Callback::continueUserActivity})->onRestorationHandler = [](RestorationCallable) {};
    std::weak_ptr<int> handlerAlive;
    {
        auto token = std::make_shared<int>(0);
        handlerAlive = token;
        SubscriberDispatcher::continueUserActivity(app, activity, [token](auto) {});
    }
    EXPECT_TRUE(handlerAlive.expired());
}

// One fetch case: what each responder reports, and the single combined result expected.
struct FetchCase {
    std::vector<application::BackgroundFetchResult> results;
    application::BackgroundFetchResult expected;
};

TEST_F(SubscriberDispatcherTest, FetchCompletesOnceWithTheCombinedResult)
{
    using R = application::BackgroundFetchResult;
    // No responders give noData, failed outranks noData, and newData outranks both.
    const FetchCase cases[] = {
        {{}, R::noData},
        {{R::noData}, R::noData},
        {{R::noData, R::failed}, R::failed},
        {{R::failed, R::newData, R::noData}, R::newData},
    };
    for (const auto& c : cases) {
        SubscriberRegistry::shared().clear();
        for (auto result : c.results) {
            // Each responder completes twice, yet the combined handler must run exactly once,
            // synchronously, since no drain happens before the check.
            add("f", {Callback::performFetch})->onFetch = [result](application::FetchCompletionHandler handler) {
                handler(result);
                handler(result);
            };
        }
        std::vector<R> completions;
        SubscriberDispatcher::performFetch(app, [&](R result) { completions.push_back(result); });
        EXPECT_EQ(completions, (std::vector<R>{c.expected}));
    }
}

TEST_F(SubscriberDispatcherTest, OrientationsAreThoseAllRespondersAllow)
{
    const std::shared_ptr<application::Window> window;
    // With no responders the result is the default, all but upside down; otherwise it is the
    // bitwise AND of the responders' masks, e.g. (portrait | landscapeLeft) & portrait = portrait.
    // Adding landscapeRight makes the AND empty, and the result falls back to the default instead
    // of zero.
    EXPECT_EQ(SubscriberDispatcher::supportedInterfaceOrientations(app, window),
              application::orientationAllButUpsideDown);
    add("a", {Callback::supportedInterfaceOrientations})->orientations =
        application::orientationPortrait | application::orientationLandscapeLeft;
    add("b", {Callback::supportedInterfaceOrientations})->orientations = application::orientationPortrait;
    EXPECT_EQ(SubscriberDispatcher::supportedInterfaceOrientations(app, window), application::orientationPortrait);
    add("c", {Callback::supportedInterfaceOrientations})->orientations = application::orientationLandscapeRight;
    EXPECT_EQ(SubscriberDispatcher::supportedInterfaceOrientations(app, window),
              application::orientationAllButUpsideDown);
}

TEST_F(SubscriberDispatcherTest, BackgroundSessionCompletesOnceAfterEveryResponder)
{
    int completions = 0;
    // With no responders the completion runs once at once; with two base-class responders it still
    // runs exactly once, not once per responder.
    SubscriberDispatcher::handleEventsForBackgroundURLSession(app, "session", [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    SubscriberRegistry::shared().addSubscriber(
        std::make_shared<AppDelegateSubscriber>(AppDelegateCallbacks{Callback::handleEventsForBackgroundURLSession}));
    SubscriberRegistry::shared().addSubscriber(
        std::make_shared<AppDelegateSubscriber>(AppDelegateCallbacks{Callback::handleEventsForBackgroundURLSession}));
    SubscriberDispatcher::handleEventsForBackgroundURLSession(app, "session", [&] { ++completions; });
    EXPECT_EQ(completions, 2);
}

TEST_F(SubscriberDispatcherTest, RootViewGoesToTheCustomisersInOrder)
{
    // Only responders get the root view, in registration order, and each log line carries the
    // view's name.
    add("a", {Callback::customizeRootView});
    add("b", {Callback::openURL});
    add("c", {Callback::customizeRootView});
    SubscriberDispatcher::customizeRootView(std::make_shared<application::View>(application::Rect{}, "root"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:root-view root", "c:root-view root"}));
}

} // namespace
} // namespace platform::runtimehost
