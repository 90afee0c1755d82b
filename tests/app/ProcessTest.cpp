// Drives the real executable (and the test host, the same program with a
// reporting subscriber) with small bundles and piped events.

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace plovex::testing {
namespace {

// A temporary application bundle: a copy of an executable, optionally with a
// main.jsbundle beside it.
class TemporaryBundle {
public:
    // Copies the program into a fresh temporary directory, so it runs beside the script written
    // there and not beside the built executable. When script is nullopt no main.jsbundle is
    // written, which the missing-bundle test relies on. If copy_file fails it throws, and the test
    // stops instead of running the wrong program.
    TemporaryBundle(const std::filesystem::path& program, const std::optional<std::string>& script)
        : directory_("plovex-bundle"), executable_(directory_.path() / program.filename())
    {
        std::filesystem::copy_file(program, executable_);
        if (script) writeFile(directory_.path() / "main.jsbundle", *script);
    }

    const std::filesystem::path& directory() const { return directory_.path(); }
    const std::filesystem::path& executable() const { return executable_; }

private:
    // directory_ is declared before executable_, so it is built first and the initializer of
    // executable_ can use its path; reordering these fields would read a TempDir that has not been
    // built yet.
    TempDir directory_;
    std::filesystem::path executable_;
};

// Both paths come from compile definitions; checks for "subscriber:" lines must run testHost,
// since the reporting subscriber is what writes them.
const std::filesystem::path executable = PLOVEX_EXECUTABLE;
const std::filesystem::path testHost = PLOVEX_TEST_HOST;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns npos when part is absent; the lifecycle test asserts against npos before comparing
// positions.
std::size_t positionOf(const std::string& text, const std::string& part) { return text.find(part); }

// argv[0] is the copied executable, followed by the extra arguments, and input is piped to
// standard input. The bundle directory is removed only when this function returns, after
// runProcess has given back the finished result.
ProcessResult runBundle(const std::filesystem::path& program, const std::string& script,
                        const std::vector<std::string>& arguments = {}, const std::string& input = {})
{
    TemporaryBundle bundle(program, script);
    std::vector<std::string> argv{bundle.executable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, {.input = input});
}

// Prints, as JSON, the launchOptions the start function receives, so "null" shows a launch with no
// options.
const char* const printLaunchOptions = R"js(
host.register('main', ({ launchOptions }) => {
  console.log('launch options: ' + JSON.stringify(launchOptions));
});
)js";

// name becomes the test's suffix through the name generator, so it must be a unique identifier.
struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* expected;
};

class LaunchOptionsTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchOptionsTest, ReachTheStartFunction)
{
    const auto result = runBundle(executable, printLaunchOptions, GetParam().arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, GetParam().expected)) << result.out;
}

// Every case expects exit status 0: a URL that does not parse and an unknown flag are both
// dropped, leaving launch options null, rather than ending the process.
INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchOptionsTest,
    ::testing::Values(
        LaunchCase{"none", {}, "launch options: null"},
        LaunchCase{"url",
                   {"--launch-url", "https://example.com/a?b=1"},
                   R"(launch options: {"UIApplicationLaunchOptionsURLKey":"https://example.com/a?b=1"})"},
        LaunchCase{"customScheme",
                   {"--launch-url", "plovex://slideshow?out=/tmp/x.mp4"},
                   R"(launch options: {"UIApplicationLaunchOptionsURLKey":"plovex://slideshow?out=/tmp/x.mp4"})"},
        LaunchCase{"badURLIgnored", {"--launch-url", "not a url"}, "launch options: null"},
        LaunchCase{"unknownArgumentIgnored", {"--verbose"}, "launch options: null"}),
    [](const auto& info) { return std::string(info.param.name); });

// "--launch-url" is the last argument, so no URL follows it; both problems go to standard error
// and the run still succeeds.
TEST(ProcessTest, UnknownArgumentsAreReportedAndIgnored)
{
    const auto result = runBundle(executable, printLaunchOptions, {"--verbose", "--launch-url"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.err, "unknown argument '--verbose'")) << result.err;
    EXPECT_TRUE(contains(result.err, "'--launch-url' needs a URL")) << result.err;
}

// runtimeStarted=1 shows that the runtime factory already held a runtime when didFinishLaunching
// ran. The rectangles print as truncated integers, and the options print as key=value; pairs
// inside braces.
TEST(ProcessTest, LaunchDispatchComesAfterRuntimeStartWithTheWindowOverTheScreen)
{
    const auto result = runBundle(testHost, printLaunchOptions, {"--launch-url", "https://example.com/"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "subscriber: launch runtimeStarted=1 window=0,0,390,844 screen=0,0,390,844 "
                                     "options={UIApplicationLaunchOptionsURLKey=https://example.com/;}"))
        << result.out;
}

// Without --launch-url the subscriber gets no options at all (an empty optional, printed as
// "none"), not an empty dictionary.
TEST(ProcessTest, LaunchWithoutOptionsGivesTheSubscribersNone)
{
    const auto result = runBundle(testHost, printLaunchOptions);
    EXPECT_TRUE(
        contains(result.out, "subscriber: launch runtimeStarted=1 window=0,0,390,844 screen=0,0,390,844 options=none"))
        << result.out;
}

// Object.keys keeps insertion order for these string keys, so first and last check the order in
// which modules were added; the count of 34 has to change with the module list.
TEST(ProcessTest, JavaScriptSeesTheModuleListInOrder)
{
    const auto result = runBundle(executable, R"js(
const names = Object.keys(host.modules);
console.log('count ' + names.length);
console.log('first ' + names[0]);
console.log('last ' + names[names.length - 1]);
console.log('encode ' + typeof host.modules.PlovexVideo.encode);
)js");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "count 34")) << result.out;
    EXPECT_TRUE(contains(result.out, "first DomWebView")) << result.out;
    EXPECT_TRUE(contains(result.out, "last PlovexVideo")) << result.out;
    EXPECT_TRUE(contains(result.out, "encode function")) << result.out;
}

// Calls runProcess directly because runBundle always writes a script. The error must name the
// bundle directory, which shows where main.jsbundle was looked for.
TEST(ProcessTest, AMissingBundleEndsWithStatusOne)
{
    TemporaryBundle bundle(executable, std::nullopt);
    const auto result = runProcess({bundle.executable().string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(contains(result.err, "no JavaScript bundle")) << result.err;
    EXPECT_TRUE(contains(result.err, bundle.directory().string())) << result.err;
}

struct BrokenBundle {
    const char* name;
    const char* script;
    const char* message;
};

class BrokenBundleTest : public ::testing::TestWithParam<BrokenBundle> {};

// The message is matched only as a substring, so for engine errors only the error class name, such
// as SyntaxError, is checked.
TEST_P(BrokenBundleTest, EndsWithStatusOneAndSaysWhy)
{
    const auto result = runBundle(executable, GetParam().script);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(contains(result.err, "the JavaScript bundle failed to load")) << result.err;
    EXPECT_TRUE(contains(result.err, GetParam().message)) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Load, BrokenBundleTest,
    ::testing::Values(BrokenBundle{"throws", "host.register('main', () => {});\nthrow new Error('boom at load');",
                                   "boom at load"},
                      BrokenBundle{"syntaxError", "host.register('main', () => {", "SyntaxError"},
                      BrokenBundle{"referenceError", "undefinedFunction();", "ReferenceError"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shell's exec starts the program with descriptors 0 and 2 closed, and $0 takes the executable
// path given after the script. If a file the program opened took descriptor 2, diagnostics would
// be written into it; stdout must show "out" directly followed by the directory line.
TEST(ProcessTest, ClosedStandardDescriptorsAreNotReused)
{
    TemporaryBundle bundle(executable, R"js(
host.register('main', () => {
  console.log('out');
  host.modules.FileSystem.getBundleDirectory().then((directory) => console.log('directory ' + directory));
});
)js");
    // Standard input closed, and standard error closed too: nothing may land in
    // a descriptor the program opens later.
    const auto result = runProcess({"/bin/sh", "-c", "exec \"$0\" <&- 2>&-", bundle.executable().string()});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, "out\ndirectory " + bundle.directory().string())) << result.out;
}

// Standard input is empty here, so event input ends at once; the 150 ms timeout must still fire
// before the exit, so a pending timer keeps the process running.
TEST(ProcessTest, PendingTimersKeepTheProcessAliveAfterInputEnds)
{
    const auto result = runBundle(executable, R"js(
host.register('main', () => {
  setTimeout(() => console.log('late'), 150);
});
)js");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, "late")) << result.out;
}

// The interval never ends, so the process exits only through a terminate event or a signal;
// 'ready' marks that main has run, which the signal test waits for.
const char* const forever = R"js(
host.register('main', () => {
  setInterval(() => {}, 1000);
  console.log('ready');
});
)js";

// Exit status 0 together with the will-terminate report shows that a terminate line goes through
// the willTerminate callback before the process ends.
TEST(ProcessTest, TerminateEventEndsAfterWillTerminate)
{
    const auto result = runBundle(testHost, forever, {}, "become-active\nterminate\n");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "subscriber: will-terminate")) << result.out;
}

class SignalTest : public ::testing::TestWithParam<int> {};

// Waiting for "ready" makes sure the signal comes after main has run. A signal value of nullopt
// means the process exited on its own instead of being killed, so the signal was handled and
// turned into willTerminate.
TEST_P(SignalTest, EndsAfterWillTerminate)
{
    TemporaryBundle bundle(testHost, forever);
    ChildProcess child({bundle.executable().string()});
    ASSERT_TRUE(child.waitForOutput("ready"));
    child.sendSignal(GetParam());
    const auto result = child.wait();
    EXPECT_EQ(result.signal, std::nullopt);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, "subscriber: will-terminate")) << result.out;
}

// The generator knows only these two values; any other signal added here would also be named
// SIGINT and clash.
INSTANTIATE_TEST_SUITE_P(Termination, SignalTest, ::testing::Values(SIGTERM, SIGINT), [](const auto& info) {
    return info.param == SIGTERM ? std::string("SIGTERM") : std::string("SIGINT");
});

// Each string must appear after the one before it, so reports follow input order. The last entry
// requires become-active, then the pressure handler's line, then memory-warning, adjacent and in
// that order, so the pressure handler reports before didReceiveMemoryWarning.
TEST(ProcessTest, LifecycleEventsReachTheSubscribers)
{
    const auto result = runBundle(testHost, "host.register('main', () => {});", {},
                                  "resign-active\nenter-background\nenter-foreground\nbecome-active\nmemory-warning\n");
    EXPECT_EQ(result.exitStatus, 0);
    std::size_t previous = 0;
    for (const char* event : {"resign-active", "enter-background", "enter-foreground",
                              "become-active\nsubscriber: memory pressure\nsubscriber: memory-warning"}) {
        const auto position = positionOf(result.out, std::string("subscriber: ") + event);
        ASSERT_NE(position, std::string::npos) << event << "\n" << result.out;
        EXPECT_GT(position, previous) << event;
        previous = position;
    }
}

// Each bad line gets its own message on standard error and handling goes on, so the memory-warning
// at the end still reaches the subscriber.
TEST(ProcessTest, UnusableEventLinesAreReportedAndIgnored)
{
    const auto result =
        runBundle(testHost, "host.register('main', () => {});", {},
                  "bogus\nopen-url\nbecome-active now\ncontinue-activity\nopen-url not^a^url\n\nmemory-warning\n");
    EXPECT_EQ(result.exitStatus, 0);
    for (const char* message :
         {"unknown event 'bogus'", "'open-url' takes one URL", "'become-active' takes no argument",
          "'continue-activity' takes an activity type", "not a URL: 'not^a^url'"})
        EXPECT_TRUE(contains(result.err, message)) << message << "\n" << result.err;
    EXPECT_TRUE(contains(result.out, "subscriber: memory-warning")) << result.out;
}

// Adds a JavaScript 'url' listener before main is registered; a "js url" line shows that a URL got
// past the subscribers to this listener.
const char* const urlListener = R"js(
host.addEventListener('url', ({ url }) => console.log('js url ' + url));
host.register('main', () => {});
)js";

// The subscriber takes any URL with scheme "taken", so delivery stops there: no JavaScript output
// and no warning that nobody took it.
TEST(ProcessTest, AURLASubscriberTakesNeverReachesTheLinkingManager)
{
    const auto result = runBundle(testHost, urlListener, {}, "open-url taken://here\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, "subscriber: open-url taken://here taken")) << result.out;
    EXPECT_FALSE(contains(result.out, "js url")) << result.out;
    EXPECT_FALSE(contains(result.err, "nobody took")) << result.err;
}

// The 10 MiB URL is far over the 65536-byte limit, and no part of it may be echoed on either
// stream. The normal line after it must still be delivered, so the reader has to skip to the next
// newline and not treat the rest of the long line as a new event.
TEST(ProcessTest, AnOverlongEventLineIsReportedAndNothingOfItIsDelivered)
{
    const std::string longURL = "https://example.com/" + std::string(10 * 1024 * 1024, 'a');
    const auto result =
        runBundle(testHost, urlListener, {}, "open-url " + longURL + "\nopen-url https://example.com/after\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.err, "ignoring event line: longer than 65536 bytes")) << result.err.substr(0, 2000);
    EXPECT_FALSE(contains(result.out, "https://example.com/aaaa")) << result.out.substr(0, 2000);
    EXPECT_FALSE(contains(result.err, "https://example.com/aaaa")) << result.err.substr(0, 2000);
    EXPECT_TRUE(contains(result.out, "js url https://example.com/after\n")) << result.out.substr(0, 2000);
}

struct DeclinedURLCase {
    const char* name;
    const char* script;
    bool linkingManagerTakes;
};

class DeclinedURLTest : public ::testing::TestWithParam<DeclinedURLCase> {};

// The subscriber declines https URLs, so the JavaScript listener decides: with one, "js url"
// appears and there is no warning; with none, whether never added or removed, standard error says
// nobody took the URL.
TEST_P(DeclinedURLTest, GoesToTheLinkingManagerWhoseAnswerCounts)
{
    const auto result = runBundle(testHost, GetParam().script, {}, "open-url https://example.com/page\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, "subscriber: open-url https://example.com/page declined")) << result.out;
    EXPECT_EQ(contains(result.out, "js url https://example.com/page"), GetParam().linkingManagerTakes) << result.out;
    EXPECT_EQ(contains(result.err, "nobody took the URL"), !GetParam().linkingManagerTakes) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Links, DeclinedURLTest,
                         ::testing::Values(DeclinedURLCase{"listener", urlListener, true},
                                           DeclinedURLCase{"noListener", "host.register('main', () => {});", false},
                                           DeclinedURLCase{"removedListener", R"js(
const listener = ({ url }) => console.log('js url ' + url);
host.addEventListener('url', listener);
host.removeEventListener('url', listener);
host.register('main', () => {});
)js",
                                                           false}),
                         [](const auto& info) { return std::string(info.param.name); });

// subscriberSees is matched as a substring; reachesJavaScript says whether a "js url" line
// appears; taken says whether anyone accepted the activity, checked through the absence of "nobody
// took the activity".
struct ActivityCase {
    const char* name;
    const char* line;
    const char* subscriberSees;
    bool reachesJavaScript;
    bool taken;
};

class ActivityTest : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(ActivityTest, GoesToTheLinkingManagerAndAlwaysToTheSubscribers)
{
    const auto result = runBundle(testHost, urlListener, {}, GetParam().line);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, GetParam().subscriberSees)) << result.out;
    EXPECT_EQ(contains(result.out, "js url https://example.com/article"), GetParam().reachesJavaScript) << result.out;
    EXPECT_EQ(contains(result.err, "nobody took the activity"), !GetParam().taken) << result.err;
}

// Only the web-browsing type with a page URL reaches the JavaScript url listener. Without a URL,
// or with another type, nobody takes it. "taken-activity" is taken by the subscriber and never
// reaches JavaScript.
INSTANTIATE_TEST_SUITE_P(
    Activities, ActivityTest,
    ::testing::Values(ActivityCase{"webBrowsing",
                                   "continue-activity NSUserActivityTypeBrowsingWeb https://example.com/article\n",
                                   "subscriber: continue-activity NSUserActivityTypeBrowsingWeb declined", true, true},
                      ActivityCase{"webBrowsingWithoutPage", "continue-activity NSUserActivityTypeBrowsingWeb\n",
                                   "subscriber: continue-activity NSUserActivityTypeBrowsingWeb declined", false,
                                   false},
                      ActivityCase{"otherType", "continue-activity com.example.reading https://example.com/article\n",
                                   "subscriber: continue-activity com.example.reading declined", false, false},
                      ActivityCase{"subscriberTakes", "continue-activity taken-activity\n",
                                   "subscriber: continue-activity taken-activity taken", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace plovex::testing
