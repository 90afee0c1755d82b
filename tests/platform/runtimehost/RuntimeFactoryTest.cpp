/*
 * Tests the factory delegate and RuntimeFactory, which start a JavaScript runtime from a bundle
 * file, along with the LinkingManager that forwards URLs into a running runtime. ScriptFile writes
 * a bundle into a temporary directory and BundleDelegate hands its URL to the factory; each test
 * then starts a runtime, waits until it is idle and checks the captured stdout or stderr, the
 * window or the main loop's exit request. The fixture resets the shared SubscriberRegistry and
 * MainLoop before and after each test and drains the main queue afterwards, since all three are
 * process-wide and would otherwise carry state between tests.
 */
#include "FakeSubscriber.h"

#include "application/MainLoop.h"
#include "application/Screen.h"
#include "dispatch/MainQueue.h"
#include "runtimehost/FactoryDelegateBase.h"
#include "runtimehost/LinkingManager.h"
#include "runtimehost/RuntimeFactory.h"
#include "runtimehost/SubscriberRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace platform::runtimehost {
namespace {

// Writes the given source to app.jsbundle inside directory_, whose lifetime is tied to this
// object, so the URL is only meaningful while the ScriptFile exists.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& source) : directory_("runtime-factory")
    {
        plovex::testing::writeFile(directory_.path() / "app.jsbundle", source);
    }
    foundation::URL url() const { return foundation::URL::fileURLWithPath(directory_.file("app.jsbundle")); }

private:
    plovex::testing::TempDir directory_;
};

// Overrides only bundleURL; a nullopt URL models a delegate with no bundle, which startRuntime
// treats as the "missing" failure.
class BundleDelegate : public FactoryDelegateBase {
public:
    explicit BundleDelegate(std::optional<foundation::URL> url) : url_(std::move(url)) {}
    std::optional<foundation::URL> bundleURL() const override { return url_; }

private:
    std::optional<foundation::URL> url_;
};

// Always returns the same controller, so a test can tell by pointer identity which handler's
// controller was used.
class GivingHandler : public RuntimeDelegateHandler {
public:
    explicit GivingHandler(std::shared_ptr<application::ViewController> controller) : controller_(std::move(controller))
    {
    }
    std::shared_ptr<application::ViewController> createRootViewController() override { return controller_; }

private:
    std::shared_ptr<application::ViewController> controller_;
};

class RuntimeFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SubscriberRegistry::shared().clear();
        application::MainLoop::shared().reset();
    }
    void TearDown() override
    {
        SubscriberRegistry::shared().clear();
        application::MainLoop::shared().reset();
        // Runs work the runtime left on the main queue so that it cannot run during the next test.
        dispatch::MainQueue::shared().drain();
    }
};

TEST_F(RuntimeFactoryTest, TheSourceQueryPrefersTheBridgesURL)
{
    const auto own = *foundation::URL::fromString("file:///own.jsbundle");
    const auto bridged = *foundation::URL::fromString("file:///bridged.jsbundle");
    BundleDelegate delegate(own);
    const RuntimeBridge withURL(bridged);
    const RuntimeBridge withoutURL;
    EXPECT_EQ(delegate.sourceURLForBridge(&withURL), bridged);
    EXPECT_EQ(delegate.sourceURLForBridge(&withoutURL), own);
    EXPECT_EQ(delegate.sourceURLForBridge(nullptr), own);
    EXPECT_FALSE(BundleDelegate(std::nullopt).sourceURLForBridge(&withoutURL));
}

TEST_F(RuntimeFactoryTest, RootViewControllerComesFromTheFirstHandlerThatGivesOne)
{
    FactoryDelegateBase delegate;
    auto plain = delegate.createRootViewController();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(application::ViewController));

    auto given = std::make_shared<application::ViewController>();
    SubscriberRegistry::shared().addHandler(std::make_shared<RuntimeDelegateHandler>());
    SubscriberRegistry::shared().addHandler(std::make_shared<GivingHandler>(given));
    SubscriberRegistry::shared().addHandler(
        std::make_shared<GivingHandler>(std::make_shared<application::ViewController>()));
    EXPECT_EQ(delegate.createRootViewController(), given);
}

TEST_F(RuntimeFactoryTest, KeepsTheDependencyProvider)
{
    FactoryDelegateBase delegate;
    EXPECT_EQ(delegate.dependencyProvider(), nullptr);
    auto provider = std::make_shared<GeneratedDependencyProvider>();
    delegate.setDependencyProvider(provider);
    EXPECT_EQ(delegate.dependencyProvider(), provider);
    EXPECT_TRUE(provider->componentNames().empty());
}

TEST_F(RuntimeFactoryTest, StartsTheModuleInTheWindowWithTheLaunchOptions)
{
    // The script registers 'main' and logs its launch options as JSON; the FakeSubscriber records
    // customizeRootView calls in log.
    ScriptFile script(R"js(
host.register('main', ({ launchOptions }) => console.log('started ' + JSON.stringify(launchOptions)));
)js");
    auto delegate = std::make_shared<BundleDelegate>(script.url());
    std::vector<std::string> log;
    SubscriberRegistry::shared().addSubscriber(std::make_shared<testing::FakeSubscriber>(
        "splash", AppDelegateCallbacks{AppDelegateCallback::customizeRootView}, &log));
    RuntimeFactory factory(delegate);
    auto window = std::make_shared<application::Window>(application::Screen::mainScreen()->bounds());

    ::testing::internal::CaptureStdout();
    // The dictionary reaches JavaScript as {"key":"value"}; each startRuntime call adds one
    // runtime to runtimes().
    factory.startRuntime("main", window, modulehost::Dictionary{{"key", "value"}});
    ASSERT_EQ(factory.runtimes().size(), 1u);
    // Waits so the console.log has run before stdout capture stops.
    factory.runtimes()[0]->waitUntilIdle();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find(R"(started {"key":"value"})"), std::string::npos) << out;
    // On success no exit is requested, the window becomes key and gets a root view controller
    // whose view fills the window's frame, and the root view is passed once to the customizer
    // under the module's name.
    EXPECT_FALSE(application::MainLoop::shared().exitRequest());
    EXPECT_TRUE(window->isKeyWindow());
    ASSERT_NE(window->rootViewController(), nullptr);
    EXPECT_EQ(window->rootViewController()->view()->frame(), window->frame());
    EXPECT_EQ(log, (std::vector<std::string>{"splash:root-view main"}));
}

TEST_F(RuntimeFactoryTest, NoOptionsReachJavaScriptAsNull)
{
    ScriptFile script("host.register('main', ({ launchOptions }) => console.log('options ' + launchOptions));");
    auto delegate = std::make_shared<BundleDelegate>(script.url());
    RuntimeFactory factory(delegate);
    ::testing::internal::CaptureStdout();
    // No window and no options; missing options become JavaScript null, which string concatenation
    // prints as "null".
    factory.startRuntime("main", nullptr, std::nullopt);
    factory.runtimes()[0]->waitUntilIdle();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("options null"), std::string::npos) << out;
}

// One failure case: a label for messages, the bundle source to write, and text the stderr report
// must contain.
struct FailureCase {
    const char* name;
    std::optional<std::string> script; // nullopt: no bundle URL at all
    const char* message;
};

TEST_F(RuntimeFactoryTest, BundleFailuresEndTheLoopWithStatusOne)
{
    // No URL at all, a bundle that throws while loading, and a bundle that fails to parse; each
    // must ask the main loop to exit with status 1 and report on stderr.
    const FailureCase cases[] = {
        {"missing", std::nullopt, "no JavaScript bundle"},
        {"throws", std::string("throw new Error('bad bundle')"), "bad bundle"},
        {"syntax", std::string("function ("), "SyntaxError"},
    };
    for (const auto& c : cases) {
        // Reset per case so an exit request from the previous case cannot satisfy this one's
        // check.
        application::MainLoop::shared().reset();
        // Left empty for the missing case so no file and no URL exist; emplace writes a file only
        // when the case has a script.
        std::optional<ScriptFile> script;
        if (c.script) script.emplace(*c.script);
        auto delegate = std::make_shared<BundleDelegate>(script ? std::optional(script->url()) : std::nullopt);
        RuntimeFactory factory(delegate);
        ::testing::internal::CaptureStderr();
        factory.startRuntime("main", nullptr, std::nullopt);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(application::MainLoop::shared().exitRequest(), 1) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

TEST_F(RuntimeFactoryTest, AnUnreadableOrRemoteBundleIsAFailure)
{
    // A NUL in the path names no file, not the bundle before it.
    const ScriptFile script("host.register('main', () => {});");
    // Three URLs must all fail instead of loading: a file path that does not exist, a remote
    // scheme, and the real bundle's URL followed by an encoded NUL; only the shared phrase
    // "JavaScript bundle" is checked because the messages differ.
    const std::string nulInPath = script.url().absoluteString() + "%00.js";
    for (const std::string& url : {std::string("file:///nonexistent/dir/main.jsbundle"),
                                   std::string("https://example.com/main.jsbundle"), nulInPath}) {
        application::MainLoop::shared().reset();
        auto delegate = std::make_shared<BundleDelegate>(foundation::URL::fromString(url));
        RuntimeFactory factory(delegate);
        ::testing::internal::CaptureStderr();
        factory.startRuntime("main", nullptr, std::nullopt);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(application::MainLoop::shared().exitRequest(), 1) << url;
        EXPECT_NE(err.find("JavaScript bundle"), std::string::npos) << err;
    }
}

TEST_F(RuntimeFactoryTest, HoldsItsDelegateWeakly)
{
    // The factory keeps only a weak reference, so once the test drops the sole shared_ptr,
    // delegate() returns null and bundleURL(), which is asked through the delegate, is empty.
    auto delegate = std::make_shared<BundleDelegate>(foundation::URL::fromString("file:///x.jsbundle"));
    RuntimeFactory factory(delegate);
    EXPECT_EQ(factory.delegate(), delegate);
    EXPECT_TRUE(factory.bundleURL());
    delegate.reset();
    EXPECT_EQ(factory.delegate(), nullptr);
    EXPECT_FALSE(factory.bundleURL());
}

TEST_F(RuntimeFactoryTest, TheLinkingManagerDeliversURLsToListeners)
{
    // The script listens for 'url' events before registering 'main', so URLs arrive in JavaScript
    // only after the runtime is idle.
    ScriptFile script(R"js(
host.addEventListener('url', ({ url }) => console.log('got ' + url));
host.register('main', () => {});
)js");
    auto delegate = std::make_shared<BundleDelegate>(script.url());
    RuntimeFactory factory(delegate);
    factory.startRuntime("main", nullptr, std::nullopt);
    auto runtime = factory.runtimes()[0];
    runtime->waitUntilIdle();

    application::Application app;
    using application::UserActivity;
    // Three activities: web browsing with a page URL, web browsing without one, and another
    // activity type with a URL; only the first can be delivered.
    const auto web = std::make_shared<UserActivity>(UserActivity::browsingWebType,
                                                    foundation::URL::fromString("https://example.com/article"));
    const auto webWithoutPage = std::make_shared<UserActivity>(UserActivity::browsingWebType);
    const auto other =
        std::make_shared<UserActivity>("com.example.reading", foundation::URL::fromString("https://example.com/x"));

    ::testing::internal::CaptureStdout();
    // openURL and the web activity with a URL return true and appear in call order; the other two
    // return false and the foreign activity's URL never reaches JavaScript.
    EXPECT_TRUE(LinkingManager::openURL(app, *foundation::URL::fromString("plovex://open/this"), {}));
    EXPECT_TRUE(LinkingManager::continueUserActivity(app, web, nullptr));
    EXPECT_FALSE(LinkingManager::continueUserActivity(app, webWithoutPage, nullptr));
    EXPECT_FALSE(LinkingManager::continueUserActivity(app, other, nullptr));
    // Waits so the queued events have been logged before stdout capture stops.
    runtime->waitUntilIdle();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("got plovex://open/this\ngot https://example.com/article\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("https://example.com/x"), std::string::npos) << out;
}

TEST_F(RuntimeFactoryTest, WithoutListenersTheLinkingManagerDeclines)
{
    // No runtime is started here, so no 'url' listener exists and openURL returns false.
    application::Application app;
    EXPECT_FALSE(LinkingManager::openURL(app, *foundation::URL::fromString("plovex://nobody"), {}));
}

} // namespace
} // namespace platform::runtimehost
