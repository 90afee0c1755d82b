/*
 * Exercises how native code starts script applications and delivers events through a fixture that
 * runs script and captures console output. Scripts register start functions and listeners on the
 * host object, and native code drives them with runApplication or emitEvent. Each test waits for
 * the JavaScript thread to go idle before checking the logged lines. registerMain installs a start
 * function that logs its launch options.
 */
#include "RuntimeFixture.h"

#include <gmock/gmock.h>

using platform::modulehost::Dictionary;
using platform::modulehost::List;
using platform::modulehost::NativeValue;
using platform::modulehost::NullObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ApplicationTest : public RuntimeFixture {
protected:
    void registerMain()
    {
        // Null is logged explicitly rather than stringified, so a start with no options can be
        // told apart from one with an empty dictionary.
        run(R"(
            host.register('main', ({ launchOptions }) => {
                console.log('started', launchOptions === null ? 'null' : JSON.stringify(launchOptions));
            });
        )");
    }
};

TEST_F(ApplicationTest, StartsTheRegisteredApplicationWithNullWhenThereAreNoLaunchOptions)
{
    registerMain();
    runtime->runApplication("main");
    // Without this wait the start may still be queued on the JavaScript thread when logs() is
    // read.
    runtime->waitUntilIdle();
    EXPECT_THAT(logs(), ElementsAre("started null"));
}

TEST_F(ApplicationTest, StartsTheRegisteredApplicationWithItsLaunchOptions)
{
    registerMain();
    runtime->runApplication(
        "main", Dictionary{{"url", "plovex://open?id=1"}, {"flags", List{true, NullObject{}}}, {"count", 2.0}});
    runtime->waitUntilIdle();
    // The expected JSON lists the keys sorted (count, flags, url), not in the order of the
    // dictionary literal, and 2.0 prints as 2.
    EXPECT_THAT(logs(), ElementsAre(R"(started {"count":2,"flags":[true,null],"url":"plovex://open?id=1"})"));
}

TEST_F(ApplicationTest, ALaterRegistrationUnderTheSameKeyReplacesTheEarlierOne)
{
    registerMain();
    run("host.register('main', () => console.log('second start'));");
    // The replacement ignores its argument, so only its own line appears and the first
    // registration never runs.
    runtime->runApplication("main", Dictionary{});
    runtime->waitUntilIdle();
    EXPECT_THAT(logs(), ElementsAre("second start"));
}

TEST_F(ApplicationTest, AnUnknownKeyIsAClearErrorAndRunsNothing)
{
    registerMain();
    // The key was never registered, so no start function may run and the error must quote the key.
    runtime->runApplication("settings");
    runtime->waitUntilIdle();
    EXPECT_TRUE(logs().empty());
    EXPECT_THAT(console.errors(), HasSubstr("No application is registered under the key \"settings\""));
}

TEST_F(ApplicationTest, AStartThatThrowsIsReported)
{
    run("host.register('main', () => { throw new Error('start failed'); });");
    runtime->runApplication("main");
    runtime->waitUntilIdle();
    EXPECT_THAT(console.errors(), HasSubstr("Error: start failed"));
}

TEST_F(ApplicationTest, RegistrationRefusesBadArguments)
{
    // Each of the four argument lists must throw a TypeError synchronously: no arguments, no
    // function, a non-string key, and a non-function callback.
    run(R"(
        for (const args of [[], ['main'], [1, () => {}], ['main', 'not a function']]) {
            try { host.register(...args); console.log('accepted'); } catch (e) { console.log(e.name); }
        }
    )");
    EXPECT_THAT(logs(), ElementsAre("TypeError", "TypeError", "TypeError", "TypeError"));
}

TEST_F(ApplicationTest, EventsReachEveryListenerUntilRemoved)
{
    // emitEvent reports whether any listener exists for the name, and none has been added yet.
    EXPECT_FALSE(runtime->emitEvent("url", "plovex://nobody"));
    run(R"(
        globalThis.first = (payload) => console.log('first', JSON.stringify(payload));
        globalThis.second = (payload) => console.log('second', JSON.stringify(payload));
        host.addEventListener('url', first);
        host.addEventListener('url', first);
        host.addEventListener('url', second);
    )");
    EXPECT_TRUE(runtime->emitEvent("url", Dictionary{{"url", "plovex://a"}}));
    runtime->waitUntilIdle();
    run("host.removeEventListener('url', first);");
    EXPECT_TRUE(runtime->emitEvent("url", "plovex://b"));
    runtime->waitUntilIdle();
    // Removing an already removed listener is tolerated; afterwards 'url' has no listeners, so the
    // next emit returns false and logs nothing.
    run("host.removeEventListener('url', second); host.removeEventListener('url', second);");
    EXPECT_FALSE(runtime->emitEvent("url", "plovex://c"));
    EXPECT_FALSE(runtime->emitEvent("other", NativeValue()));
    runtime->waitUntilIdle();
    EXPECT_THAT(logs(), ElementsAre(R"(first {"url":"plovex://a"})", R"(second {"url":"plovex://a"})",
                                    R"(second "plovex://b")"));
}

TEST_F(ApplicationTest, AThrowingListenerDoesNotStopTheOthers)
{
    run(R"(
        host.addEventListener('url', () => { throw new Error('listener failed'); });
        host.addEventListener('url', (url) => console.log('got', url));
    )");
    // This still returns true although one listener throws; the throw is reported on the error
    // stream and the other listener still runs.
    EXPECT_TRUE(runtime->emitEvent("url", "plovex://x"));
    runtime->waitUntilIdle();
    EXPECT_THAT(logs(), ElementsAre("got plovex://x"));
    EXPECT_THAT(console.errors(), HasSubstr("Error: listener failed"));
}

TEST_F(ApplicationTest, OnInitialisedRunsOnTheJavaScriptThreadBeforeQueuedWork)
{
    bool onJsThread = false;
    // The callback is the on-initialised hook; it must run on the JavaScript thread, and before
    // the script queued by run(), so 'ready' is already defined.
    runtime = makeRuntime([&](platform::jsruntime::JsRuntime& js) {
        onJsThread = js.isJavaScriptThread();
        js.evaluateScript("globalThis.ready = 'initialised';", "init.js");
    });
    run("console.log(ready);");
    EXPECT_TRUE(onJsThread);
    EXPECT_THAT(logs(), ElementsAre("initialised"));
}

} // namespace
