/*
 * Checks the globals the runtime installs and its script evaluation paths: timers, microtasks,
 * console formatting, synchronous and asynchronous evaluation, file loading, idle handling and
 * teardown. Tests read logs() right after run() without an explicit wait, so run() is relied on to
 * return only after queued timers have fired. A final lifetime test builds a runtime by hand to
 * check that the JavaScript thread may drop the last owning reference to it.
 */
#include "RuntimeFixture.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>

#include <fstream>
#include <future>

using platform::jsruntime::ConsoleLevel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class GlobalsTest : public RuntimeFixture {};

TEST_F(GlobalsTest, TimeoutsFireInDeadlineOrderAndEqualDelaysInCallOrder)
{
    run(R"(
        setTimeout(() => console.log('30'), 30);
        setTimeout(() => console.log('0a'), 0);
        setTimeout(() => console.log('10'), 10);
        setTimeout(() => console.log('0b'));
        console.log('sync');
    )");
    // Callbacks run in deadline order, and the omitted delay counts as 0. '0a' precedes '0b'
    // because they share a deadline and '0a' was scheduled first.
    EXPECT_THAT(logs(), ElementsAre("sync", "0a", "0b", "10", "30"));
}

TEST_F(GlobalsTest, TimeoutPassesExtraArgumentsAndReturnsDistinctIds)
{
    run(R"(
        const a = setTimeout((x, y) => console.log(x, y), 0, 'one', 2);
        const b = setTimeout(() => {}, 0);
        console.log(typeof a, a !== b, a > 0);
    )");
    // Extra arguments after the delay reach the callback. Ids are positive numbers that differ
    // from each other. 'one 2' follows the synchronous line because the timer fires later.
    EXPECT_THAT(logs(), ElementsAre("number true true", "one 2"));
}

TEST_F(GlobalsTest, ClearTimeoutCancelsAndIgnoresUnknownIds)
{
    // clearTimeout must accept an id already cleared, undefined, a string and an id never issued,
    // without throwing.
    run(R"(
        const id = setTimeout(() => console.log('cancelled timer ran'), 0);
        clearTimeout(id);
        clearTimeout(id);
        clearTimeout(undefined);
        clearTimeout('nonsense');
        clearTimeout(123456);
        setTimeout(() => console.log('kept'), 0);
    )");
    EXPECT_THAT(logs(), ElementsAre("kept"));
    // Nothing stays queued, so the cancelled timer left no work behind.
    EXPECT_FALSE(runtime->hasPendingWork());
}

TEST_F(GlobalsTest, IntervalRepeatsUntilClearedFromItsOwnCallback)
{
    run(R"(
        let ticks = 0;
        const id = setInterval((label) => {
            ticks += 1;
            console.log(label + ticks);
            if (ticks === 3) clearInterval(id);
        }, 1, 'tick');
    )");
    EXPECT_THAT(logs(), ElementsAre("tick1", "tick2", "tick3"));
    EXPECT_FALSE(runtime->hasPendingWork());
}

TEST_F(GlobalsTest, ClearTimeoutAndClearIntervalAreInterchangeable)
{
    // Timeouts and intervals share one id space, so either clear function cancels either kind.
    run(R"(
        const i = setInterval(() => console.log('interval ran'), 1);
        clearTimeout(i);
        const t = setTimeout(() => console.log('timeout ran'), 0);
        clearInterval(t);
    )");
    EXPECT_TRUE(logs().empty());
}

TEST_F(GlobalsTest, MicrotasksRunAfterTheCurrentTaskAndBeforeTheNextTimer)
{
    run(R"(
        setTimeout(() => {
            Promise.resolve().then(() => console.log('promise in timer 1'));
            queueMicrotask(() => console.log('microtask in timer 1'));
            console.log('timer 1');
        }, 0);
        setTimeout(() => console.log('timer 2'), 0);
        queueMicrotask(() => console.log('microtask'));
        Promise.resolve().then(() => console.log('promise'));
        console.log('sync');
    )");
    // Microtasks run in queue order once the synchronous script ends, before timer 1. Those queued
    // inside timer 1 run before timer 2, though both timers share a deadline.
    EXPECT_THAT(logs(), ElementsAre("sync", "microtask", "promise", "timer 1", "promise in timer 1",
                                    "microtask in timer 1", "timer 2"));
}

TEST_F(GlobalsTest, ThrowingCallbacksAreReportedAndTheRuntimeGoesOn)
{
    // Each throwing callback is reported with its error name, and test.js:2 points to the first
    // one's line; the later timer still runs.
    run(R"(
        setTimeout(() => { throw new TypeError('timer broke'); }, 0);
        queueMicrotask(() => { throw new RangeError('microtask broke'); });
        setTimeout(() => console.log('still running'), 1);
    )");
    EXPECT_THAT(logs(), ElementsAre("still running"));
    EXPECT_THAT(console.errors(), HasSubstr("TypeError: timer broke"));
    EXPECT_THAT(console.errors(), HasSubstr("RangeError: microtask broke"));
    EXPECT_THAT(console.errors(), HasSubstr("test.js:2"));
}

TEST_F(GlobalsTest, TimerAndMicrotaskFunctionsRefuseNonFunctions)
{
    // A string callback, a numeric callback and a null microtask each throw a TypeError
    // synchronously.
    run(R"(
        for (const call of [() => setTimeout('code', 0), () => setInterval(5), () => queueMicrotask(null)]) {
            try { call(); console.log('accepted'); } catch (e) { console.log(e.name); }
        }
    )");
    EXPECT_THAT(logs(), ElementsAre("TypeError", "TypeError", "TypeError"));
}

TEST_F(GlobalsTest, ConsoleWritesEachLevelWithReadableValues)
{
    run(R"(
        console.log('text', 1, 1.5, -0, NaN, Infinity, true, null, undefined);
        console.info([1, 'two', [3, [4, [5, [6]]]]], { a: 1, b: 'x', c: { d: null } });
        console.warn(function named() {}, () => {}, Symbol('s'));
        const cyclic = { name: 'loop' }; cyclic.self = cyclic;
        console.error(cyclic, new Error('boom').message, 'é€😀');
        console.log();
    )");
    const auto lines = console.lines();
    // Five calls give five lines: console.log() with no arguments still writes one, with empty
    // text.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0].level, ConsoleLevel::Log);
    // -0 prints as 0, while NaN, Infinity, null and undefined print as their names.
    EXPECT_EQ(lines[0].text, "text 1 1.5 0 NaN Infinity true null undefined");
    EXPECT_EQ(lines[1].level, ConsoleLevel::Info);
    // Arrays nested more than two levels below the top collapse to [Array], so the array holding 5
    // is not shown.
    EXPECT_EQ(lines[1].text, "[ 1, 'two', [ 3, [ 4, [Array] ] ] ] { a: 1, b: 'x', c: { d: null } }");
    EXPECT_EQ(lines[2].level, ConsoleLevel::Warn);
    EXPECT_EQ(lines[2].text, "[Function: named] [Function (anonymous)] Symbol(s)");
    EXPECT_EQ(lines[3].level, ConsoleLevel::Error);
    // The self reference prints as [Circular] instead of recursing, and non-ASCII text passes
    // through unchanged.
    EXPECT_EQ(lines[3].text, "{ name: 'loop', self: [Circular] } boom é€😀");
    EXPECT_EQ(lines[4].text, "");
}

TEST_F(GlobalsTest, EvaluationReturnsTheCompletionValueOrTheErrorWithItsLocation)
{
    // The completion value comes back as a NativeValue, and numbers arrive as doubles, so 1 + 2
    // equals 3.0.
    auto value = runtime->evaluateScriptAndWait("({ sum: 1 + 2, list: [true, 'x'] })", "value.js");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value, platform::modulehost::NativeValue(platform::modulehost::Dictionary{
                               {"sum", 3.0}, {"list", platform::modulehost::List{true, "x"}}}));

    auto thrown = runtime->evaluateScriptAndWait("\n\nthrow new Error('bad thing');", "thrower.js");
    ASSERT_FALSE(thrown.ok());
    EXPECT_THAT(*thrown.error, HasSubstr("thrower.js:3"));
    EXPECT_THAT(*thrown.error, HasSubstr("Error: bad thing"));

    auto syntax = runtime->evaluateScriptAndWait("let x = ;", "broken.js");
    ASSERT_FALSE(syntax.ok());
    EXPECT_THAT(*syntax.error, HasSubstr("SyntaxError"));
    EXPECT_THAT(*syntax.error, HasSubstr("broken.js:1"));
}

TEST_F(GlobalsTest, FailedAsynchronousEvaluationIsReportedOnTheErrorStream)
{
    // evaluateScript returns no result, so its failure goes to the error stream, and a later
    // script must still run.
    runtime->evaluateScript("undefinedFunction();", "bundle.js");
    runtime->waitUntilIdle();
    EXPECT_THAT(console.errors(), HasSubstr("bundle.js:1"));
    EXPECT_THAT(console.errors(), HasSubstr("ReferenceError"));
    runtime->evaluateScript("console.log('after')", "next.js");
    runtime->waitUntilIdle();
    EXPECT_THAT(logs(), ElementsAre("after"));
}

TEST_F(GlobalsTest, ScriptFileThatCannotBeReadIsAnError)
{
    // An unreadable path gives false and is named in the error text.
    EXPECT_FALSE(runtime->evaluateScriptFile("/nonexistent/dir/main.jsbundle"));
    EXPECT_THAT(console.errors(), HasSubstr("/nonexistent/dir/main.jsbundle"));
}

TEST_F(GlobalsTest, AScriptPathHoldingANulNamesNoFile)
{
    plovex::testing::TempDir dir;
    const std::string path = dir.file("main.jsbundle");
    std::ofstream(path) << "console.log('ran')";
    // The file exists at the part before the NUL, yet the call must fail as unreadable and never
    // run the file's contents.
    EXPECT_FALSE(runtime->evaluateScriptFile(path + std::string(1, '\0') + "x"));
    runtime->waitUntilIdle();
    EXPECT_THAT(console.errors(), HasSubstr("Cannot read the script"));
    EXPECT_TRUE(logs().empty());
}

TEST_F(GlobalsTest, DestroyingARuntimeWithTimersAndQueuedWorkIsClean)
{
    // Resetting the runtime with an interval, a long timeout and a queued script pending must
    // return; reaching SUCCEED is the whole check.
    runtime->evaluateScript("setInterval(() => {}, 1); setTimeout(() => {}, 100000);", "busy.js");
    runtime->evaluateScript("console.log('maybe')", "queued.js");
    runtime.reset();
    SUCCEED();
}

TEST_F(GlobalsTest, IdleHandlerRunsOnTheJavaScriptThreadWhenWorkRunsOut)
{
    // These are atomics because the handler writes them on the JavaScript thread while the test
    // thread reads them.
    std::atomic<int> calls{0};
    std::atomic<bool> onJsThread{false};
    runtime->setIdleHandler([&] {
        onJsThread = runtime->isJavaScriptThread();
        ++calls;
    });
    run("setTimeout(() => console.log('done'), 1);");
    // The test first waits for the timer's line, then for idleness, so the idle handler has run at
    // least once.
    EXPECT_TRUE(console.waitForLine("done"));
    runtime->waitUntilIdle();
    EXPECT_TRUE(onJsThread.load());
    EXPECT_GE(calls.load(), 1);
    // The test thread itself must not count as the JavaScript thread.
    EXPECT_FALSE(runtime->isJavaScriptThread());
}

} // namespace

namespace {

// Signals when the last copy of the console sink, which the JavaScript thread holds until
// it ends, is gone.
class ThreadEndMarker {
public:
    explicit ThreadEndMarker(std::promise<void>& ended) : ended_(ended) {}
    ~ThreadEndMarker() { ended_.set_value(); }

private:
    std::promise<void>& ended_;
};

TEST(RuntimeLifetime, TheLastOwnerMayReleaseTheRuntimeOnTheJavaScriptThread)
{
    std::promise<void> ended;
    // After marker.reset() the sink's copy is the only owner, so the promise is fulfilled only
    // once every copy of the sink is destroyed.
    auto marker = std::make_shared<ThreadEndMarker>(ended);
    platform::jsruntime::JsRuntimeOptions options;
    options.consoleSink = [marker](ConsoleLevel, const std::string&) {};
    marker.reset();

    std::mutex mutex;
    std::shared_ptr<platform::jsruntime::JsRuntime> owner;
    std::atomic<bool> releasedOnJsThread{false};
    auto runtime = std::make_shared<platform::jsruntime::JsRuntime>(std::move(options));
    // The handler takes the last owner out under the mutex and drops it on the JavaScript thread,
    // recording whether that was where the release happened.
    runtime->setIdleHandler([&] {
        std::shared_ptr<platform::jsruntime::JsRuntime> last;
        {
            std::lock_guard lock(mutex);
            last = std::move(owner);
        }
        if (last) {
            releasedOnJsThread = last->isJavaScriptThread();
            last.reset();
        }
    });
    // Evaluating an arrow function yields a Callable, so native code can later give the JavaScript
    // thread work while the test holds no reference.
    auto function = runtime->evaluateScriptAndWait("() => {}", "release.js").value;
    ASSERT_TRUE(function.is<platform::modulehost::Callable>());
    {
        std::lock_guard lock(mutex);
        owner = std::move(runtime);
    }
    // From here on only the JavaScript thread holds the runtime; calling back into
    // JavaScript makes it idle, and the idle handler lets go of it there.
    (*function.getIf<platform::modulehost::Callable>()->invoke)({});
    // This blocks until the sink's last copy is gone, which per the marker's contract means the
    // JavaScript thread has ended after the release.
    ended.get_future().wait();
    EXPECT_TRUE(releasedOnJsThread.load());
}

} // namespace
