/*
 * Tests how AppDelegate launches the runtime and how it routes URL and user-activity events
 * between registered subscribers and the shared linking manager. The fixture clears the shared
 * subscriber registry and main loop, then installs a FakeLinkingManager that writes into the same
 * log as the ScriptedSubscriber callables, so each test can read back who was asked and in what
 * order. RecordingAppDelegate and CountingFactory show which overridable accessors launch uses.
 * PlatformHandlerProbe watches how long the platform restoration handler lives and what reaches
 * it. Each test that launches waits for the started runtime to go idle before the fixture tears
 * down the shared state.
 */
#include "app/AppDelegate.h"
#include "app/RuntimeHostDelegate.h"
#include "application/MainLoop.h"
#include "application/Screen.h"
#include "dispatch/MainQueue.h"
#include "runtimehost/LinkingManager.h"
#include "runtimehost/RuntimeFactory.h"
#include "runtimehost/SubscriberRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plovex {
namespace {

using namespace platform;
using application::RestoringArray;
using application::RestoringObjects;
using runtimehost::AppDelegateCallback;
using runtimehost::AppDelegateSubscriber;
using runtimehost::RestorationCallable;

// Does nothing when restoring; tests use its instances only as distinct objects to compare inside
// RestoringObjects.
class Restorer : public application::UserActivityRestoring {
public:
    void restoreUserActivityState(const application::UserActivity&) override {}
};

// A subscriber whose behaviour each test sets with callables.
class ScriptedSubscriber : public AppDelegateSubscriber {
public:
    explicit ScriptedSubscriber(runtimehost::AppDelegateCallbacks callbacks) : AppDelegateSubscriber(callbacks) {}
    std::function<bool(Application&, const std::optional<application::LaunchOptions>&)> onLaunch;
    std::function<bool()> onOpenURL;
    std::function<bool(RestorationCallable)> onActivity;

    // Each override answers false when the test has set no callable, so a subscriber that is
    // registered but unscripted declines.
    bool didFinishLaunching(Application& app, const std::optional<application::LaunchOptions>& options) override
    {
        return onLaunch ? onLaunch(app, options) : false;
    }
    bool openURL(Application&, const foundation::URL&, const application::OpenURLOptions&) override
    {
        return onOpenURL ? onOpenURL() : false;
    }
    bool continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>&,
                              RestorationCallable handler) override
    {
        // The restoration handler is moved into the callable, so a test can keep it past this call
        // or call it directly.
        return onActivity ? onActivity(std::move(handler)) : false;
    }
};

// Stands in for the shared linking manager. It appends to the fixture's log, keeps the last
// options it got, and answers with `answer` for both kinds of event.
class FakeLinkingManager : public runtimehost::LinkingManager {
public:
    // Set by SetUp to the fixture's log; while null, nothing is recorded.
    std::vector<std::string>* log = nullptr;
    bool answer = false;
    std::optional<modulehost::Dictionary> receivedOptions;
    // Gets the platform-side restoration handler, so a test can hold it, drop it or call it at any
    // time.
    std::function<void(application::RestorationHandler)> onHandler;

protected:
    bool handleOpenURL(application::Application&, const foundation::URL& url,
                       const modulehost::Dictionary& options) override
    {
        if (log) log->push_back("linking-manager open-url " + url.absoluteString());
        receivedOptions = options;
        return answer;
    }
    bool handleContinueUserActivity(application::Application&, const std::shared_ptr<application::UserActivity>&,
                                    application::RestorationHandler handler) override
    {
        if (log) log->push_back("linking-manager continue-activity");
        if (onHandler) onHandler(std::move(handler));
        return answer;
    }
};

class AppDelegateTest : public ::testing::Test {
protected:
    // Clearing the registry and resetting the main loop first keeps subscribers and exit requests
    // from an earlier test out of this one.
    void SetUp() override
    {
        runtimehost::SubscriberRegistry::shared().clear();
        application::MainLoop::shared().reset();
        linkingManager->log = &log;
        runtimehost::LinkingManager::setShared(linkingManager);
    }
    void TearDown() override
    {
        // Draining the main queue runs any restoration calls still queued before the next test
        // clears and reuses the shared state.
        runtimehost::LinkingManager::setShared(nullptr);
        runtimehost::SubscriberRegistry::shared().clear();
        dispatch::MainQueue::shared().drain();
        application::MainLoop::shared().reset();
    }

    // Registers the subscriber in the shared registry and returns it so the caller can script its
    // callables.
    std::shared_ptr<ScriptedSubscriber> addSubscriber(runtimehost::AppDelegateCallbacks callbacks)
    {
        auto subscriber = std::make_shared<ScriptedSubscriber>(callbacks);
        runtimehost::SubscriberRegistry::shared().addSubscriber(subscriber);
        return subscriber;
    }

    application::Application app;
    std::vector<std::string> log;
    std::shared_ptr<FakeLinkingManager> linkingManager = std::make_shared<FakeLinkingManager>();
    // Both the URL and the activity point at the same address, which is the text the URL tests
    // expect in the linking manager's log line.
    const foundation::URL url = *foundation::URL::fromString("https://example.com/page");
    const std::shared_ptr<application::UserActivity> activity = std::make_shared<application::UserActivity>(
        application::UserActivity::browsingWebType, foundation::URL::fromString("https://example.com/page"));
};

// The qualified call skips any runtimeFactory() override, such as RecordingAppDelegate's
// ownFactory, and reads the factory AppDelegate stored. The cast yields null for a factory that is
// not a RuntimeFactory.
std::shared_ptr<runtimehost::RuntimeFactory> startedFactory(const AppDelegate& delegate)
{
    return std::dynamic_pointer_cast<runtimehost::RuntimeFactory>(delegate.AppDelegate::runtimeFactory());
}

TEST_F(AppDelegateTest, FieldsAreEmptyBeforeLaunch)
{
    AppDelegate delegate;
    EXPECT_EQ(delegate.window(), nullptr);
    EXPECT_EQ(delegate.factoryDelegate(), nullptr);
    EXPECT_EQ(delegate.runtimeFactory(), nullptr);
}

TEST_F(AppDelegateTest, LaunchCreatesDelegateFactoryAndWindowAndStartsBeforeTellingSubscribers)
{
    auto delegate = std::make_shared<AppDelegate>();
    bool runtimeWasStarted = false;
    // The subscriber checks, while it is being told of the launch, that exactly one runtime has
    // already started, which proves the runtime starts before subscribers hear of it.
    addSubscriber({AppDelegateCallback::didFinishLaunching})->onLaunch = [&](auto&, auto&) {
        auto factory = startedFactory(*delegate);
        runtimeWasStarted = factory && factory->runtimes().size() == 1;
        return false;
    };
    // The delegate is expected to answer true even though its only subscriber answers false.
    EXPECT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(app, std::nullopt));
    EXPECT_TRUE(runtimeWasStarted);

    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_EQ(delegate->window()->frame(), application::Screen::mainScreen()->bounds());
    auto hostDelegate = std::dynamic_pointer_cast<RuntimeHostDelegate>(delegate->factoryDelegate());
    ASSERT_NE(hostDelegate, nullptr);
    EXPECT_NE(hostDelegate->dependencyProvider(), nullptr);
    auto factory = startedFactory(*delegate);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->delegate(), hostDelegate);
    EXPECT_FALSE(application::MainLoop::shared().exitRequest()) << "the test program's own bundle was loaded";
    // Waiting for idle lets the runtime finish its work before TearDown resets the shared state it
    // uses.
    factory->runtimes()[0]->waitUntilIdle();
}

TEST_F(AppDelegateTest, RuntimeStartAndLaunchDispatchGetTheOptionsAsReceived)
{
    // The options and the launch options JavaScript's start function gets, as JSON.
    const std::pair<std::optional<modulehost::Dictionary>, const char*> cases[] = {
        {std::nullopt, "null"},
        {modulehost::Dictionary{}, "{}"},
        {modulehost::Dictionary{{"UIApplicationLaunchOptionsURLKey", "https://example.com/"}, {"other", 2.0}},
         R"({"UIApplicationLaunchOptionsURLKey":"https://example.com/","other":2})"},
    };
    for (const auto& [options, started] : cases) {
        runtimehost::SubscriberRegistry::shared().clear();
        std::optional<application::LaunchOptions> seen;
        bool called = false;
        addSubscriber({AppDelegateCallback::didFinishLaunching})->onLaunch = [&](auto&, const auto& received) {
            called = true;
            seen = received;
            return false;
        };
        AppDelegate delegate;
        EXPECT_TRUE(delegate.applicationDidFinishLaunchingWithOptions(app, options));
        ASSERT_TRUE(called);
        ASSERT_EQ(seen.has_value(), options.has_value());
        if (options) {
            ASSERT_EQ(seen->size(), options->size());
            for (const auto& [key, value] : *options)
                EXPECT_EQ(seen->at(application::LaunchOptionsKey{key}), value) << key;
        }
        auto& runtime = *startedFactory(delegate)->runtimes()[0];
        runtime.waitUntilIdle();
        // Reads back, from inside the runtime, the launch options that the start function
        // received, so both the native and the script side are checked against the same input.
        const auto result = runtime.evaluateScriptAndWait("JSON.stringify(started.launchOptions)", "probe.js");
        ASSERT_TRUE(result.ok()) << *result.error;
        EXPECT_EQ(result.value, modulehost::NativeValue(std::string(started)));
    }
}

// Records each accessor launch calls. It can substitute its own window or factory through the
// getters, while the setters still store into AppDelegate.
class RecordingAppDelegate : public AppDelegate {
public:
    std::vector<std::string> calls;
    std::shared_ptr<Window> ownWindow;
    std::shared_ptr<RuntimeFactory> ownFactory;

    std::shared_ptr<Window> window() const override
    {
        // window() is const, so the record goes through a const_cast.
        const_cast<RecordingAppDelegate*>(this)->calls.push_back("window");
        return ownWindow ? ownWindow : AppDelegate::window();
    }
    void setWindow(std::shared_ptr<Window> window) override
    {
        calls.push_back("setWindow");
        AppDelegate::setWindow(std::move(window));
    }
    void setFactoryDelegate(std::shared_ptr<FactoryDelegate> delegate) override
    {
        calls.push_back("setFactoryDelegate");
        AppDelegate::setFactoryDelegate(std::move(delegate));
    }
    std::shared_ptr<RuntimeFactory> runtimeFactory() const override
    {
        return ownFactory ? ownFactory : AppDelegate::runtimeFactory();
    }
    void setRuntimeFactory(std::shared_ptr<RuntimeFactory> factory) override
    {
        calls.push_back("setRuntimeFactory");
        AppDelegate::setRuntimeFactory(std::move(factory));
    }
};

// Counts start requests and starts no runtime, so a test can see whether launch ever asks it to
// start.
class CountingFactory : public runtimehost::RuntimeFactoryBase {
public:
    int starts = 0;
    void startRuntime(const std::string&, const std::shared_ptr<application::Window>&,
                      const std::optional<modulehost::Dictionary>&) override
    {
        ++starts;
    }
};

TEST_F(AppDelegateTest, LaunchGoesThroughTheOverridableAccessors)
{
    RecordingAppDelegate delegate;
    delegate.applicationDidFinishLaunchingWithOptions(app, std::nullopt);
    // The expected order shows that launch stores the factory delegate, then the factory, then the
    // window through the setters, and only then reads the window back through the getter.
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"setFactoryDelegate", "setRuntimeFactory", "setWindow", "window"}));
    startedFactory(delegate)->runtimes()[0]->waitUntilIdle();
}

TEST_F(AppDelegateTest, AnOverriddenWindowGetterDecidesTheWindowTheRuntimeGets)
{
    RecordingAppDelegate delegate;
    delegate.ownWindow = std::make_shared<application::Window>(application::Rect{1, 2, 3, 4});
    delegate.applicationDidFinishLaunchingWithOptions(app, std::nullopt);
    // The window returned by the overridden getter is made key and gets the root view controller.
    // The stored window stays untouched, so the runtime gets whatever window() returns.
    EXPECT_TRUE(delegate.ownWindow->isKeyWindow());
    EXPECT_NE(delegate.ownWindow->rootViewController(), nullptr);
    const auto stored = delegate.AppDelegate::window();
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->isKeyWindow());
    EXPECT_EQ(stored->rootViewController(), nullptr);
    startedFactory(delegate)->runtimes()[0]->waitUntilIdle();
}

TEST_F(AppDelegateTest, AnOverriddenFactoryGetterDoesNotChangeWhichFactoryStarts)
{
    RecordingAppDelegate delegate;
    auto counting = std::make_shared<CountingFactory>();
    delegate.ownFactory = counting;
    delegate.applicationDidFinishLaunchingWithOptions(app, std::nullopt);
    // The override's factory is never asked to start. The runtime starts on the factory
    // AppDelegate stored itself, reached here through the qualified getter.
    EXPECT_EQ(counting->starts, 0);
    auto factory = startedFactory(delegate);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->runtimes().size(), 1u);
    factory->runtimes()[0]->waitUntilIdle();
}

struct DestructionLog {
    std::vector<std::string> entries;
};

// Appends its name to the shared log when destroyed, which makes the release order observable. The
// log must outlive every Logged object.
template <class Base>
class Logged : public Base {
public:
    template <class... A>
    Logged(DestructionLog& log, std::string name, A&&... args)
        : Base(std::forward<A>(args)...), log_(log), name_(std::move(name))
    {
    }
    ~Logged() override { log_.entries.push_back(name_); }

private:
    DestructionLog& log_;
    std::string name_;
};

TEST_F(AppDelegateTest, FieldsAreReleasedInFieldOrder)
{
    DestructionLog destroyed;
    {
        AppDelegate delegate;
        // The setters run in the order factory, delegate, window. The expected release order
        // window, factoryDelegate, runtimeFactory therefore comes from the delegate's fields and
        // not from the order of the calls.
        delegate.setRuntimeFactory(std::make_shared<Logged<CountingFactory>>(destroyed, "runtimeFactory"));
        delegate.setFactoryDelegate(
            std::make_shared<Logged<runtimehost::FactoryDelegateBase>>(destroyed, "factoryDelegate"));
        delegate.setWindow(std::make_shared<Logged<application::Window>>(destroyed, "window", application::Rect{}));
    }
    EXPECT_EQ(destroyed.entries, (std::vector<std::string>{"window", "factoryDelegate", "runtimeFactory"}));
}

TEST_F(AppDelegateTest, ModifyAccessChangesTheFieldInPlace)
{
    AppDelegate delegate;
    auto window = std::make_shared<application::Window>(application::Rect{});
    // The callable gets the field by reference, so assigning to it replaces the stored window.
    delegate.modifyWindow([&](auto& field) { field = window; });
    EXPECT_EQ(delegate.window(), window);
}

struct URLCase {
    const char* name;
    std::vector<bool> subscriberAnswers;
    bool linkingManagerAnswer;
    bool linkingManagerAsked;
    bool answer;
};

// Subscribers are asked in the order they were added, and the linking manager is asked only when
// none of them answered true. Example: "subscriberDeclines" logs one subscriber entry and then the
// manager's entry, and returns the manager's true. "allAskedAfterTrue" shows that every subscriber
// is still asked after one takes the URL.
TEST_F(AppDelegateTest, URLsGoToTheLinkingManagerOnlyWhenNoSubscriberTakesThem)
{
    const URLCase cases[] = {
        {"noSubscribersDeclined", {}, false, true, false},
        {"noSubscribersTaken", {}, true, true, true},
        {"subscriberDeclines", {false}, true, true, true},
        {"subscriberDeclinesManagerDeclines", {false, false}, false, true, false},
        {"subscriberTakes", {true}, true, false, true},
        {"allAskedAfterTrue", {true, false}, false, false, true},
    };
    for (const auto& c : cases) {
        runtimehost::SubscriberRegistry::shared().clear();
        log.clear();
        linkingManager->answer = c.linkingManagerAnswer;
        for (bool answer : c.subscriberAnswers) {
            addSubscriber({AppDelegateCallback::openURL})->onOpenURL = [this, answer] {
                log.push_back("subscriber");
                return answer;
            };
        }
        AppDelegate delegate;
        EXPECT_EQ(delegate.applicationOpenURLOptions(app, url, std::nullopt), c.answer) << c.name;
        std::vector<std::string> expected(c.subscriberAnswers.size(), "subscriber");
        if (c.linkingManagerAsked) expected.push_back("linking-manager open-url https://example.com/page");
        EXPECT_EQ(log, expected) << c.name;
    }
}

TEST_F(AppDelegateTest, URLOptionsReachTheLinkingManagerUnchangedAndNilBecomesEmpty)
{
    AppDelegate delegate;
    // With no options given, the linking manager still receives a dictionary, and it is empty.
    delegate.applicationOpenURLOptions(app, url, std::nullopt);
    ASSERT_TRUE(linkingManager->receivedOptions);
    EXPECT_TRUE(linkingManager->receivedOptions->empty());
    const modulehost::Dictionary options{{"UIApplicationOpenURLOptionsSourceApplicationKey", "com.example"}};
    delegate.applicationOpenURLOptions(app, url, options);
    EXPECT_EQ(linkingManager->receivedOptions, options);
}

struct ActivityCase {
    const char* name;
    bool linkingManagerAnswer;
    std::optional<bool> subscriberAnswer; // nullopt: no subscriber responds
    bool answer;
};

// The linking manager is asked first, then the subscribers, whatever the manager answered; the
// result is true when either side took the activity. Example: "managerTakes" logs both entries and
// answers true although the subscriber declined.
TEST_F(AppDelegateTest, ActivitiesGoToTheLinkingManagerThenAlwaysToTheSubscribers)
{
    const ActivityCase cases[] = {
        {"managerTakes", true, false, true},
        {"onlySubscriberTakes", false, true, true},
        {"bothTake", true, true, true},
        {"nobodyTakes", false, false, false},
        {"noSubscriberResponds", false, std::nullopt, false},
        {"noSubscriberRespondsManagerTakes", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        runtimehost::SubscriberRegistry::shared().clear();
        log.clear();
        linkingManager->answer = c.linkingManagerAnswer;
        if (c.subscriberAnswer) {
            // With std::nullopt no subscriber is registered, so only the manager's entry is
            // expected.
            addSubscriber({AppDelegateCallback::continueUserActivity})->onActivity = [this, c](RestorationCallable) {
                log.push_back("subscriber");
                return *c.subscriberAnswer;
            };
        }
        AppDelegate delegate;
        EXPECT_EQ(
            delegate.applicationContinueUserActivity(app, activity, application::makeRestorationHandler([](auto) {})),
            c.answer)
            << c.name;
        std::vector<std::string> expected{"linking-manager continue-activity"};
        if (c.subscriberAnswer) expected.push_back("subscriber");
        EXPECT_EQ(log, expected) << c.name;
    }
}

// The platform handler used by the restoration tests: records each call and
// keeps a token alive for exactly as long as the handler lives.
struct PlatformHandlerProbe {
    std::vector<RestoringArray> calls;
    // Expires once every copy of the handler from make() is gone, because each copy holds the
    // token captured by value.
    std::weak_ptr<int> alive;

    application::RestorationHandler make()
    {
        auto token = std::make_shared<int>(0);
        alive = token;
        // The handler captures the probe by pointer, so the probe must outlive every call made
        // through it.
        return application::makeRestorationHandler([this, token](RestoringArray array) { calls.push_back(array); });
    }
};

TEST_F(AppDelegateTest, ThePlatformHandlerIsReleasedWhenTheLastReceiverLetsGo)
{
    application::RestorationHandler managerCopy;
    RestorationCallable subscriberCopy;
    linkingManager->onHandler = [&](application::RestorationHandler handler) { managerCopy = std::move(handler); };
    addSubscriber({AppDelegateCallback::continueUserActivity})->onActivity = [&](RestorationCallable handler) {
        subscriberCopy = std::move(handler);
        return false;
    };
    PlatformHandlerProbe probe;
    AppDelegate delegate;
    delegate.applicationContinueUserActivity(app, activity, probe.make());
    // Both receivers keep a copy, so the platform handler stays alive until the second copy is
    // dropped; neither copy calls it, so no call is recorded.
    EXPECT_FALSE(probe.alive.expired());
    managerCopy = nullptr;
    EXPECT_FALSE(probe.alive.expired()) << "the subscriber's handler still leads to it";
    subscriberCopy = nullptr;
    EXPECT_TRUE(probe.alive.expired());
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(AppDelegateTest, ThePlatformHandlerIsReleasedAtOnceWhenNobodyKeepsIt)
{
    PlatformHandlerProbe probe;
    AppDelegate delegate;
    delegate.applicationContinueUserActivity(app, activity, probe.make());
    // No subscriber is registered and the fake manager keeps nothing, so the handler is released
    // before the call returns.
    EXPECT_TRUE(probe.alive.expired());
}

TEST_F(AppDelegateTest, BothReceiversCallingReachThePlatformTwiceWithTheirOwnObjects)
{
    auto fromManager = std::make_shared<Restorer>();
    auto fromSubscriber = std::make_shared<Restorer>();
    linkingManager->onHandler = [&](application::RestorationHandler handler) {
        (*handler)(std::make_shared<const RestoringObjects>(RestoringObjects{fromManager}));
    };
    addSubscriber({AppDelegateCallback::continueUserActivity})->onActivity = [&](RestorationCallable handler) {
        handler(RestoringObjects{fromSubscriber});
        return false;
    };
    PlatformHandlerProbe probe;
    AppDelegate delegate;
    delegate.applicationContinueUserActivity(app, activity, probe.make());
    // The manager's call reaches the platform at once. The subscriber's call is queued on the main
    // queue and arrives only on drain, after the manager's, each with its own objects.
    ASSERT_EQ(probe.calls.size(), 1u) << "the dispatch calls its handler later, on the main queue";
    dispatch::MainQueue::shared().drain();
    ASSERT_EQ(probe.calls.size(), 2u);
    ASSERT_NE(probe.calls[0], nullptr);
    EXPECT_EQ(*probe.calls[0], RestoringObjects{fromManager});
    ASSERT_NE(probe.calls[1], nullptr);
    EXPECT_EQ(*probe.calls[1], RestoringObjects{fromSubscriber});
    // Nothing kept either handler, so the token has expired once the queued call has run.
    EXPECT_TRUE(probe.alive.expired());
}

TEST_F(AppDelegateTest, NilStaysNilAndNoObjectsFromTheDispatchArriveAsAnEmptyArray)
{
    linkingManager->onHandler = [](application::RestorationHandler handler) { (*handler)(nullptr); };
    addSubscriber({AppDelegateCallback::continueUserActivity})->onActivity = [](RestorationCallable handler) {
        handler(std::nullopt);
        return false;
    };
    PlatformHandlerProbe probe;
    AppDelegate delegate;
    delegate.applicationContinueUserActivity(app, activity, probe.make());
    dispatch::MainQueue::shared().drain();
    ASSERT_EQ(probe.calls.size(), 2u);
    // A null array from the manager arrives as null. A subscriber's std::nullopt arrives as a
    // non-null, empty array.
    EXPECT_EQ(probe.calls[0], nullptr);
    ASSERT_NE(probe.calls[1], nullptr);
    EXPECT_TRUE(probe.calls[1]->empty());
}

TEST_F(AppDelegateTest, ALateCallOfTheLinkingManagerStillReachesThePlatform)
{
    application::RestorationHandler managerCopy;
    linkingManager->onHandler = [&](application::RestorationHandler handler) { managerCopy = std::move(handler); };
    PlatformHandlerProbe probe;
    AppDelegate delegate;
    delegate.applicationContinueUserActivity(app, activity, probe.make());
    ASSERT_FALSE(probe.alive.expired());
    (*managerCopy)(nullptr);
    // A call made after the event returned still reaches the platform at once, with no drain
    // needed, and dropping the last copy releases the handler.
    EXPECT_EQ(probe.calls.size(), 1u);
    managerCopy = nullptr;
    EXPECT_TRUE(probe.alive.expired());
}

} // namespace
} // namespace plovex
