/*
 * Tests AsyncFunction definitions: the argument and result types deduced from a lambda, how calls
 * settle with a CallResult, and which queue the bodies run on. callAndWait bridges the completion
 * callback to a promise, so a test can block on the result from the test thread. Errors are
 * checked by code and by message, including the chain of causes and the codes derived from
 * exception types. The ordering test uses semaphores to hold one body while a second call waits
 * behind it.
 */
#include "modulehost/AsyncFunction.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "dispatch/Semaphore.h"
#include "modulehost/AsyncFunctionQueue.h"
#include "modulehost/DetailException.h"
#include "modulehost/HostContext.h"

namespace platform::modulehost {
namespace {

class BrokenPipeError : public DetailException<std::string> {
public:
    using DetailException::DetailException;
};

CallResult callAndWait(const AsyncFunctionDefinition& function, std::vector<NativeValue> arguments)
{
    std::promise<CallResult> settled;
    auto future = settled.get_future();
    function.call(std::move(arguments), HostContext::create(),
                  [&settled](CallResult result) { settled.set_value(std::move(result)); });
    return future.get();
}

// Each level of a wrapped error message is joined to the next by a newline, a right arrow and
// "Caused by: ".
const std::string arrow = "\n\u2192 Caused by: ";

TEST(AsyncFunction, DeducesTypesFromTheBody)
{
    auto function = AsyncFunction("join", [](const std::string& a, std::int64_t b, std::vector<double> c, bool) {
        return a + std::to_string(b) + std::to_string(c.size());
    });
    EXPECT_EQ(function.name(), "join");
    EXPECT_EQ(function.argumentTypeNames(), (std::vector<std::string>{"String", "Int", "[Double]", "Bool"}));
    EXPECT_EQ(function.resultTypeName(), "String");
    EXPECT_EQ(function.queue(), nullptr);
    const CallResult result = callAndWait(function, {"x", 4, List{1, 2}, true});
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), NativeValue("x42"));
}

TEST(AsyncFunction, VoidBodiesResolveWithNone)
{
    auto function = AsyncFunction("nothing", [] {});
    EXPECT_EQ(function.resultTypeName(), "Void");
    const CallResult result = callAndWait(function, {});
    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.value().isNone());
}

TEST(AsyncFunction, WrongArgumentCountSettlesAtOnceWithoutRunningTheBody)
{
    std::atomic<bool> ran{false};
    auto function = AsyncFunction("one", [&ran](double) {
        ran = true;
        return 0.0;
    });
    for (std::size_t count : {0u, 2u, 3u}) {
        std::optional<CallResult> settled;
        function.call(std::vector<NativeValue>(count, NativeValue(1)), nullptr,
                      [&settled](CallResult result) { settled = std::move(result); });
        // A wrong argument count settles synchronously inside call(), before it returns, so the
        // optional is already filled here.
        ASSERT_TRUE(settled.has_value()) << "settled later, on another thread";
        ASSERT_FALSE(settled->isSuccess());
        EXPECT_EQ(settled->error().code, "ERR_INVALID_ARGUMENT_COUNT");
        EXPECT_EQ(settled->error().message, "Received " + std::to_string(count) +
                                                (count == 1 ? " argument" : " arguments") + ", but 1 was expected");
    }
    // Let anything queued by mistake run before looking.
    callAndWait(AsyncFunction("flush", [] {}), {});
    EXPECT_FALSE(ran.load());
}

TEST(AsyncFunction, ArgumentFailuresAreWrappedTwice)
{
    std::atomic<bool> ran{false};
    auto function = AsyncFunction("add", [&ran](double a, std::int64_t b) {
        ran = true;
        return a + static_cast<double>(b);
    });
    const CallResult result = callAndWait(function, {1.5, "2"});
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.error().code, "ERR_ARGUMENT_CONVERSION");
    // The message nests three levels: the failed call, which argument failed (an ordinal counting
    // from 1) and the underlying conversion. The body is never run.
    EXPECT_EQ(result.error().message, "Calling the 'add' function has failed" + arrow +
                                          "The 2nd argument cannot be cast to type Int" + arrow +
                                          "Cannot convert '2' to Int");
    EXPECT_FALSE(ran.load());
}

TEST(AsyncFunction, HostExceptionsBecomeFunctionCallFailures)
{
    auto function = AsyncFunction("write", [](std::string path) -> std::string {
        throw BrokenPipeError("pipe " + path, SourceLocation{"W.cpp", 3, "write"});
    });
    const CallResult result = callAndWait(function, {"p"});
    ASSERT_FALSE(result.isSuccess());
    // The code ERR_BROKEN_PIPE follows from the class name BrokenPipeError, in the same way
    // ProbeFailedException gives ERR_PROBE_FAILED. The detail text becomes the cause under the
    // call-failed line.
    EXPECT_EQ(result.error().code, "ERR_BROKEN_PIPE");
    EXPECT_EQ(result.error().message, "Calling the 'write' function has failed" + arrow + "pipe p");
}

struct OtherErrorCase {
    std::function<void()> thrower;
    std::string message;
};

TEST(AsyncFunction, OtherErrorsBecomeUnexpectedWithTheirDescriptionAlone)
{
    // Exceptions that are not a DetailException all get ERR_UNEXPECTED and their what() text with
    // no call-failed prefix, even when that text is empty. A thrown value that is not an
    // exception, such as an int, gets a fixed message.
    const std::vector<OtherErrorCase> cases{
        {[] { throw std::runtime_error("The file couldn't be saved."); }, "The file couldn't be saved."},
        {[] { throw std::invalid_argument(""); }, ""},
        {[] { throw 7; }, "An unknown error was thrown"},
    };
    for (const auto& testCase : cases) {
        auto function = AsyncFunction("f", [thrower = testCase.thrower] { thrower(); });
        const CallResult result = callAndWait(function, {});
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.error().code, "ERR_UNEXPECTED");
        EXPECT_EQ(result.error().message, testCase.message);
    }
}

TEST(AsyncFunction, RunsOnTheSharedQueueUnlessGivenOne)
{
    auto shared = asyncFunctionQueue();
    // asyncFunctionQueue returns the same queue object on every call, with user-initiated quality
    // of service.
    EXPECT_EQ(shared, asyncFunctionQueue());
    EXPECT_EQ(shared->qualityOfService(), dispatch::QualityOfService::UserInitiated);
    EXPECT_TRUE(callAndWait(AsyncFunction("where", [shared] { return shared->isCurrent(); }), {}).value() ==
                NativeValue(true));

    auto own = std::make_shared<dispatch::SerialQueue>("own");
    // runOnQueue returns a definition bound to the given queue, and the body confirms it runs
    // there.
    auto onOwn = AsyncFunction("where", [own] { return own->isCurrent(); }).runOnQueue(own);
    EXPECT_EQ(onOwn.queue(), own);
    EXPECT_EQ(callAndWait(onOwn, {}).value(), NativeValue(true));
}

TEST(AsyncFunction, CallsQueuedBackToBackRunOneAfterTheOther)
{
    dispatch::Semaphore firstStarted(0);
    dispatch::Semaphore releaseFirst(0);
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    std::vector<std::string> order;
    // active counts bodies running at once and mostActive records the peak, so a peak of 1 shows
    // the second call never started while the first was blocked on releaseFirst.
    auto body = [&](std::string tag) {
        const int now = ++active;
        if (now > mostActive) mostActive = now;
        order.push_back(tag + " start");
        if (tag == "first") {
            firstStarted.signal();
            releaseFirst.wait();
        }
        order.push_back(tag + " end");
        --active;
        return tag;
    };
    auto function = AsyncFunction("encode", body);
    std::promise<void> secondDone;
    function.call({"first"}, nullptr, [](CallResult) {});
    function.call({"second"}, nullptr, [&secondDone](CallResult) { secondDone.set_value(); });
    // The second call is already queued when the first body is released, so it has to wait behind
    // the blocked first body.
    firstStarted.wait();
    releaseFirst.signal();
    secondDone.get_future().get();
    EXPECT_EQ(order, (std::vector<std::string>{"first start", "first end", "second start", "second end"}));
    EXPECT_EQ(mostActive.load(), 1);
}

TEST(AsyncFunction, ACallOutlivesItsDefinition)
{
    std::promise<CallResult> settled;
    {
        // The definition is destroyed as soon as call() returns, possibly before the body runs.
        // The result still arrives, so a pending call keeps what it needs alive on its own.
        auto function = AsyncFunction("late", [](std::string s) { return s + "!"; });
        function.call({"a"}, nullptr, [&settled](CallResult result) { settled.set_value(std::move(result)); });
    }
    EXPECT_EQ(settled.get_future().get().value(), NativeValue("a!"));
}

} // namespace
} // namespace platform::modulehost
