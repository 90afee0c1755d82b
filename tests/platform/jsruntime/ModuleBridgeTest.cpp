/*
 * Tests the bridge that exposes native modules to script as host.modules. A HostContext holding
 * ProbeModule is created in the on-initialised hook and installed into the runtime. Script calls
 * then return promises settled from native results or errors. The shared ProbeState counts how
 * often bodies ran and holds bodies open with a gate, so tests can watch ordering and threading
 * while a call is in flight.
 */
#include "ProbeModule.h"
#include "RuntimeFixture.h"

#include <gmock/gmock.h>

using platform::jsruntime::JsRuntime;
using platform::modulehost::HostContext;
using platform::modulehost::moduleClassOf;
using platform::modulehost::ModuleEntry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ModuleBridgeTest : public RuntimeFixture {
protected:
    void SetUp() override
    {
        // The state is reset before the runtime exists, so each test starts with zero touches and
        // a fresh gate.
        ProbeModule::state = std::make_shared<ProbeState>();
        runtime = makeRuntime([this](JsRuntime& js) {
            // Created where the application host creates it: on the JavaScript thread,
            // once the runtime has initialised.
            hostContext = HostContext::create();
            // With std::nullopt in the second slot the module appears as Probe, not under the name
            // given to moduleClassOf; a string there renames it, as the replacement test shows.
            hostContext->registerModules({ModuleEntry{moduleClassOf<ProbeModule>("ProbeModule"), std::nullopt}});
            js.installHostContext(hostContext);
        });
    }

    void TearDown() override
    {
        runtime.reset();
        hostContext.reset();
    }

    std::shared_ptr<HostContext> hostContext;
};

TEST_F(ModuleBridgeTest, ModulesAppearUnderTheirRegisteredNamesWithTheirFunctions)
{
    run(R"(
        console.log(Object.keys(host.modules).join());
        console.log(Object.keys(host.modules.Probe).sort().join());
        console.log(typeof host.modules.Probe.echo);
    )");
    // The function names are sorted before joining, so this line does not depend on registration
    // order.
    EXPECT_THAT(logs(), ElementsAre("Probe", "add,callBack,crash,echo,emit,fail,touch,wait", "function"));
}

TEST_F(ModuleBridgeTest, ACallReturnsAPromiseAtOnceAndResolvesWithTheResult)
{
    run(R"(
        const promise = host.modules.Probe.add(1, 2);
        console.log(promise instanceof Promise);
        promise.then((sum) => console.log('sum', sum));
        console.log('after call');
    )");
    // The promise comes back synchronously and resolves only after the current script ends, hence
    // 'after call' before 'sum 3'.
    EXPECT_THAT(logs(), ElementsAre("true", "after call", "sum 3"));
}

TEST_F(ModuleBridgeTest, ArgumentsTravelByTheRawRulesAndResultsComeBack)
{
    run(R"(
        const cases = [
            { a: undefined, b: null, c: [1, undefined, null, 'x'] },
            [[], [null], { deep: { deeper: true } }],
            'text é€😀',
            -2.5,
            null,
            undefined,
        ];
        (async () => {
            for (const value of cases) {
                const result = await host.modules.Probe.echo(value);
                console.log(result === undefined ? 'undefined' : JSON.stringify(result));
            }
        })();
    )");
    // Undefined object properties are dropped while undefined array items become null, and both
    // null and undefined come back as undefined. Non-ASCII text survives both directions.
    EXPECT_THAT(logs(), ElementsAre(R"({"b":null,"c":[1,null,null,"x"]})", R"([[],[null],{"deep":{"deeper":true}}])",
                                    R"("text é€😀")", "-2.5", "undefined", "undefined"));
}

TEST_F(ModuleBridgeTest, FailuresRejectWithAnErrorCarryingCodeAndMessage)
{
    run(R"(
        const report = (e) => console.log(e instanceof Error, e.code, JSON.stringify(e.message));
        host.modules.Probe.fail('the probe broke').catch(report);
        host.modules.Probe.crash().catch(report);
        host.modules.Probe.add('one', 2).catch(report);
    )");
    // fail wraps its cause under the function name, and crash yields ERR_UNEXPECTED with the bare
    // message. The bad add argument's code is checked only by its ERR_ prefix.
    EXPECT_THAT(
        logs(),
        ElementsAre(R"(true ERR_PROBE_FAILED "Calling the 'fail' function has failed\n→ Caused by: the probe broke")",
                    R"(true ERR_UNEXPECTED "disk on fire")", ::testing::StartsWith(R"(true ERR_)")));
    EXPECT_THAT(logs()[2], HasSubstr("Calling the 'add' function has failed\\n→ Caused by: The 1st argument cannot be "
                                     "cast to type Double"));
}

TEST_F(ModuleBridgeTest, RejectionsThatNothingHandlesAreReportedWithTheirCode)
{
    run("host.modules.Probe.fail('nobody listened'); Promise.reject(new TypeError('plain rejection'));");
    // A plain rejection is reported with file, line and column, and a module rejection with its
    // code. A caught rejection adds no error line, checked by comparing counts.
    EXPECT_THAT(console.errors(), HasSubstr("Unhandled promise rejection: test.js:1:73: TypeError: plain rejection"));
    EXPECT_THAT(console.errors(),
                HasSubstr("Unhandled promise rejection: Error: Calling the 'fail' function has failed\n→ Caused by: "
                          "nobody listened (code ERR_PROBE_FAILED)"));
    const auto reported = console.texts(platform::jsruntime::ConsoleLevel::Error).size();
    run("host.modules.Probe.fail('caught').catch(() => console.log('caught'));");
    EXPECT_THAT(logs(), ElementsAre("caught"));
    EXPECT_EQ(console.texts(platform::jsruntime::ConsoleLevel::Error).size(), reported);
}

TEST_F(ModuleBridgeTest, WrongArgumentCountsRejectWithoutRunningTheBody)
{
    run(R"(
        const report = (e) => console.log(e.code, e.message);
        host.modules.Probe.touch().catch(report);
        host.modules.Probe.touch(1, 2).catch(report);
    )");
    // The count check rejects before the body runs, so touches stays zero.
    EXPECT_THAT(logs(), ElementsAre("ERR_INVALID_ARGUMENT_COUNT Received 0 arguments, but 1 was expected",
                                    "ERR_INVALID_ARGUMENT_COUNT Received 2 arguments, but 1 was expected"));
    EXPECT_EQ(ProbeModule::state->touches.load(), 0);
}

TEST_F(ModuleBridgeTest, ArgumentsThatCannotBeConvertedRejectWithoutRunningTheBody)
{
    // The cycle and the 10000-deep nesting fail conversion before the body runs. The throwing
    // getter rejects with its own RangeError rather than a conversion error.
    run(R"(
        const report = (e) => console.log(e.code, JSON.stringify(e.message));
        const cyclic = {}; cyclic.self = cyclic;
        host.modules.Probe.touch(cyclic).catch(report);
        let deep = 1; for (let i = 0; i < 10000; ++i) deep = [deep];
        host.modules.Probe.touch(deep).catch(report);
        host.modules.Probe.touch({ get boom() { throw new RangeError('getter refused'); } })
            .catch((e) => console.log(e.name, e.message));
    )");
    EXPECT_THAT(
        logs(),
        ElementsAre(
            R"(ERR_VALUE_CONVERSION "Calling the 'touch' function has failed\n→ Caused by: The value contains a cycle and cannot be passed to native code")",
            ::testing::StartsWith(
                R"(ERR_VALUE_CONVERSION "Calling the 'touch' function has failed\n→ Caused by: The value is nested more than)"),
            "RangeError getter refused"));
    EXPECT_EQ(ProbeModule::state->touches.load(), 0);
}

TEST_F(ModuleBridgeTest, TheJavaScriptThreadStaysResponsiveWhileACallRuns)
{
    runtime->evaluateScript(R"(
        host.modules.Probe.wait().then(() => console.log('settled'));
        setTimeout(() => console.log('timer'), 0);
    )",
                            "responsive.js");
    // The gate holds the wait body in native code until open(), and waitUntilEntered blocks until
    // that body has started.
    ProbeModule::state->gate.waitUntilEntered(1);
    ASSERT_TRUE(console.waitForLine("timer"));
    // The body is still held: the timer fired while the call was running.
    EXPECT_THAT(logs(), ElementsAre("timer"));
    // The held call counts as pending work; its promise settles only once the gate opens.
    EXPECT_TRUE(runtime->hasPendingWork());
    ProbeModule::state->gate.open();
    runtime->waitUntilIdle();
    EXPECT_THAT(logs(), ElementsAre("timer", "settled"));
    EXPECT_FALSE(runtime->hasPendingWork());
}

TEST_F(ModuleBridgeTest, CallsWithoutAQueueOfTheirOwnRunOneAfterAnother)
{
    // wait and touch are expected to share one queue, so touch cannot start until wait's body
    // returns.
    runtime->evaluateScript(R"(
        host.modules.Probe.wait().then(() => console.log('first'));
        host.modules.Probe.touch(1).then(() => console.log('second'));
    )",
                            "serial.js");
    ProbeModule::state->gate.waitUntilEntered(1);
    // The first body holds the shared queue, so the second has not started.
    EXPECT_EQ(ProbeModule::state->touches.load(), 0);
    ProbeModule::state->gate.open();
    runtime->waitUntilIdle();
    EXPECT_EQ(ProbeModule::state->touches.load(), 1);
    EXPECT_THAT(logs(), ElementsAre("first", "second"));
}

TEST_F(ModuleBridgeTest, JavaScriptFunctionsPassedToNativeCodeCanBeCalledBack)
{
    run(R"(
        host.modules.Probe.callBack((text, number, object) => console.log(text, number, object.ok))
            .then(() => console.log('settled'));
    )");
    // The native body calls the passed function with a string, 42 and an object, and its own
    // promise settles after that callback has run.
    EXPECT_THAT(logs(), ElementsAre("from native 42 true", "settled"));
}

TEST_F(ModuleBridgeTest, ModuleEventsReachListenersAndReportWhetherAnyListened)
{
    run(R"(
        const listener = (payload) => console.log('progress', JSON.stringify(payload));
        (async () => {
            console.log('without listener', await host.modules.Probe.emit('progress', 1));
            host.addEventListener('progress', listener);
            console.log('with listener', await host.modules.Probe.emit('progress', { done: 0.5 }));
            host.removeEventListener('progress', listener);
            console.log('after removal', await host.modules.Probe.emit('progress', 2));
        })();
    )");
    // emit resolves to whether any listener got the event: false before adding, true while added,
    // false after removal.
    EXPECT_THAT(logs(), ElementsAre("without listener false", "progress {\"done\":0.5}", "with listener true",
                                    "after removal false"));
}

TEST_F(ModuleBridgeTest, ANewHostContextReplacesTheModulesAndTheOldFunctionsReject)
{
    run("globalThis.oldEcho = host.modules.Probe.echo;");
    auto replacement = HostContext::create();
    // The string slot exposes the same class as Renamed. Both local references are dropped, so the
    // calls below rely on what the runtime keeps.
    replacement->registerModules({ModuleEntry{moduleClassOf<ProbeModule>("ProbeModule"), std::string("Renamed")}});
    runtime->installHostContext(replacement);
    hostContext.reset();
    replacement.reset();
    run(R"(
        console.log(Object.keys(host.modules).join());
        host.modules.Renamed.add(2, 2).then((sum) => console.log(sum));
        oldEcho(1).catch((e) => console.log(e.code));
    )");
    // oldEcho is still a function but rejects with ERR_MODULE_UNAVAILABLE, and that rejection logs
    // before the add result arrives.
    EXPECT_THAT(logs(), ElementsAre("Renamed", "ERR_MODULE_UNAVAILABLE", "4"));
}

TEST_F(ModuleBridgeTest, ShuttingDownWithACallInFlightDropsItsAnswer)
{
    runtime->evaluateScript("host.modules.Probe.wait().then(() => console.log('settled'));", "inflight.js");
    ProbeModule::state->gate.waitUntilEntered(1);
    // The runtime is destroyed while the wait body is held. Opening the gate then lets the body
    // finish, but its answer must never reach script, so nothing logs.
    runtime.reset();
    ProbeModule::state->gate.open();
    ProbeModule::state->gate.waitUntilLeft(1);
    hostContext.reset();
    EXPECT_TRUE(logs().empty());
}

} // namespace
