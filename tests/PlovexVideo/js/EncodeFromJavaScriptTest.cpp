/*
 * Drives the PlovexVideo "encode" function from JavaScript and checks each promise outcome through
 * console lines written by the report() helper. It also checks the resulting file with
 * ffprobe-based helpers. SetUp builds a fresh JsRuntime for each test, and its onInitialised
 * callback creates a HostContext, registers PlovexVideo with a probing Inspect module, and
 * installs the context. A red PNG is made once per suite and shared by all tests. run() waits for
 * the script and then for idleness, so every then-callback has logged before the assertions read
 * the lines. Failure cases write a marker file first and check afterwards that it was never
 * replaced.
 */
#include "MediaTools.h"
#include "PlovexVideo/PlovexVideoModule.h"
#include "jsruntime/JsRuntime.h"
#include "modulehost/AsyncFunction.h"
#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "support/ConsoleCapture.h"
#include "support/NonRegularFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using platform::jsruntime::JsRuntime;
using platform::jsruntime::JsRuntimeOptions;
using platform::modulehost::HostContext;
using platform::modulehost::ModuleEntry;
using plovex::testing::ConsoleCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A test module on the same shared queue as "encode": its body reports what ffprobe reads
// at a path at the moment the body runs.
class InspectModule : public platform::modulehost::Module {
public:
    // The context is passed straight to the Module base.
    explicit InspectModule(std::shared_ptr<HostContext> context) : Module(context) {}

    platform::modulehost::ModuleDefinition moduleDefinition() const override
    {
        using namespace platform::modulehost;
        // The probe body reads the file at the moment it runs, which lets a test see whether an
        // earlier call on the same queue has already finished writing.
        return makeModuleDefinition(Name("Inspect"),
                                    AsyncFunction("probe", [](std::string path) { return videoSummary(path); }));
    }
};

class EncodeFromJavaScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A single 32x24 image, written once and shared by every test in the suite.
        images = std::make_unique<TempDir>();
        writePng(images->file("red.png"), 32, 24, "red");
    }
    static void TearDownTestSuite() { images.reset(); }

    void SetUp() override
    {
        JsRuntimeOptions options;
        options.consoleSink = console.sink();
        // hostContext is assigned here, so it is set only once the runtime has been constructed.
        // Registration must happen before installHostContext so that scripts can see both modules.
        options.onInitialised = [this](JsRuntime& js) {
            hostContext = HostContext::create();
            hostContext->registerModules(
                {ModuleEntry{plovex::PlovexVideoModule::moduleClass(), std::nullopt},
                 ModuleEntry{platform::modulehost::moduleClassOf<InspectModule>("InspectModule"), std::nullopt}});
            js.installHostContext(hostContext);
        };
        runtime = std::make_unique<JsRuntime>(std::move(options));
        // define() needs the runtime, so it must follow the construction above.
        define("imagePath", images->file("red.png"));
        // report(label) returns an [onFulfilled, onRejected] pair to spread into then(). A
        // rejection logs whether it is an Error, its code and its JSON-quoted message, so a
        // newline shows as \n. frames(2) gives [[0,0,0,32,24,1],[0,1,1,32,24,1]].
        run(R"(
            globalThis.report = (label) => [
                (path) => console.log(label, 'resolved', typeof path, path),
                (e) => console.log(label, 'rejected', e instanceof Error, e.code, JSON.stringify(e.message)),
            ];
            globalThis.encode = (...args) => host.modules.PlovexVideo.encode(...args);
            globalThis.frames = (count) => Array.from({ length: count }, (_, i) => [0, i, i, 32, 24, 1]);
        )");
    }

    void TearDown() override
    {
        runtime.reset();
        hostContext.reset();
    }

    void run(const std::string& source)
    {
        // An ASSERT here leaves only this helper, and the caller carries on. waitUntilIdle lets
        // pending async calls and their callbacks finish.
        auto result = runtime->evaluateScriptAndWait(source, "encode-test.js");
        ASSERT_TRUE(result.ok()) << *result.error;
        runtime->waitUntilIdle();
    }

    // Makes a C++ text available to scripts as a global.
    void define(const std::string& name, const std::string& text)
    {
        // The text becomes a single-quoted JavaScript literal assigned to a global.
        auto result = runtime->evaluateScriptAndWait("globalThis." + name + " = " + quoted(text) + ";", "define.js");
        ASSERT_TRUE(result.ok()) << *result.error;
    }

    static std::string quoted(const std::string& text)
    {
        std::string out = "'";
        // Only quotes and backslashes are escaped, so a'b becomes 'a\'b'.
        for (char c : text) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        return out + "'";
    }

    // Later tests compare against this content to prove the encoder never replaced the file.
    void writeMarker(const std::string& path) { std::ofstream(path) << "keep me"; }

    std::vector<std::string> logs() const { return console.texts(); }

    // A static shared across every test, unlike the per-test temp directory below.
    static inline std::unique_ptr<TempDir> images;
    TempDir temp;
    ConsoleCapture console;
    std::shared_ptr<HostContext> hostContext;
    std::unique_ptr<JsRuntime> runtime;
};

TEST_F(EncodeFromJavaScriptTest, ResolvesToTheOutputPathOfARealVideo)
{
    const std::string out = temp.file("out.mp4");
    define("outPath", out);
    run("encode({ outPath, width: 64, height: 48, fps: 10, images: [imagePath], frames: frames(5) "
        "}).then(...report('a'));");
    // The promise resolves to the same path string that was passed in.
    EXPECT_THAT(logs(), ElementsAre("a resolved string " + out));
    ASSERT_TRUE(std::filesystem::exists(out));
    // frames(5) yields five frames at the requested 64x48 size.
    EXPECT_EQ(videoSummary(out), "h264 64x48 5");
}

TEST_F(EncodeFromJavaScriptTest, AFileUrlOutPathResolvesToThePlainPath)
{
    const std::string out = temp.file("url.mp4");
    define("outPath", "file://" + out);
    run("encode({ outPath, width: 32, height: 32, images: ['file://' + imagePath], frames: [[0, 0, 0, 32, 32, 1]] })"
        ".then(...report('u'));");
    EXPECT_THAT(logs(), ElementsAre("u resolved string " + out));
    EXPECT_EQ(videoSummary(out), "h264 32x32 1");
}

TEST_F(EncodeFromJavaScriptTest, UndefinedKeysKeepTheirDefaultsAndUnknownKeysAreIgnored)
{
    const std::string out = temp.file("defaults.mp4");
    define("outPath", out);
    // The fps and bitRate keys are present but undefined, and Width and bit_rate differ only in
    // case or spelling, so none of them changes the output.
    run("encode({ outPath, width: 32, height: 32, fps: undefined, bitRate: undefined, Width: 7, bit_rate: 1, "
        "images: [imagePath], frames: frames(3) }).then(...report('d'));");
    EXPECT_THAT(logs(), ElementsAre("d resolved string " + out));
    EXPECT_EQ(videoSummary(out), "h264 32x32 3");
    // The default frame rate shows up as 30/1.
    EXPECT_EQ(probeFrameRate(out), "30/1");
}

struct EncodeFailureCase {
    const char* options;
    const char* message;
};

// Makes gtest print each case by its options text.
void PrintTo(const EncodeFailureCase& c, std::ostream* out) { *out << c.options; }

class EncodeFailureTest : public EncodeFromJavaScriptTest, public ::testing::WithParamInterface<EncodeFailureCase> {};

TEST_P(EncodeFailureTest, EncoderFailuresRejectWithTheTwoLineMessage)
{
    run(std::string("encode(") + GetParam().options + ").then(...report('f'));");
    // The expected message holds a literal \n because report JSON-quotes it, so the two-line
    // "Caused by" chain appears on one log line.
    EXPECT_THAT(logs(), ElementsAre(std::string("f rejected true ERR_ENCODE_FAILED ") + GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeFailureTest,
    ::testing::Values(
        EncodeFailureCase{
            "{}",
            R"("Calling the 'encode' function has failed\n→ Caused by: Plovex video encode failed: nothing to encode")"},
        EncodeFailureCase{
            "{ width: 64, height: 48, frames: [] }",
            R"("Calling the 'encode' function has failed\n→ Caused by: Plovex video encode failed: nothing to encode")"},
        EncodeFailureCase{
            "{ width: 64, height: 48, frames: [[]], images: ['/no/such/image.png'] }",
            R"("Calling the 'encode' function has failed\n→ Caused by: Plovex video encode failed: cannot read /no/such/image.png")"}));

TEST_F(EncodeFromJavaScriptTest, AnUnwritableOutputLocationRejectsWithTheWritersOwnError)
{
    define("outPath", temp.file("missing-directory/out.mp4"));
    run("encode({ outPath, width: 32, height: 32, images: [imagePath], frames: [[]] }).then(...report('w'));");
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 1U);
    // The writer's own error passes through with no wrapper and no second line.
    EXPECT_THAT(lines[0], ::testing::StartsWith("w rejected true ERR_UNEXPECTED \""));
    EXPECT_THAT(lines[0], Not(HasSubstr("Plovex video encode failed")));
    EXPECT_THAT(lines[0], Not(HasSubstr("Calling the")));
    EXPECT_THAT(lines[0], Not(HasSubstr("\\n")));
}

TEST_F(EncodeFromJavaScriptTest, AnImageEntryHoldingANulNamesNoFile)
{
    const std::string out = temp.file("out.mp4");
    writeMarker(out);
    define("outPath", out);
    run("encode({ outPath, width: 32, height: 32, images: [imagePath + '\\u0000.png'], frames: [[0, 0, 0, 32, 32, 1]] "
        "})"
        ".then(...report('n'));");
    EXPECT_THAT(logs(), ElementsAre("n rejected true ERR_ENCODE_FAILED \"Calling the 'encode' function has failed\\n"
                                    "→ Caused by: Plovex video encode failed: cannot read " +
                                    images->file("red.png") + "\\u0000.png\""));
    // The marker is unchanged, so no output was written.
    EXPECT_EQ(plovex::testing::readFile(out), "keep me");
}

TEST_F(EncodeFromJavaScriptTest, AFifoOrASocketAtTheOutputPathStaysAndTheCallFailsWithTheWritersError)
{
    const std::string fifo = temp.file("fifo.mp4");
    const std::string socketPath = temp.file("socket.mp4");
    // The owner alone can read and write the FIFO, which has no reader until the watchdog opens
    // it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    plovex::testing::makeSocketFile(socketPath);

    // A writer that waits in open() for a reader of the FIFO fails the test instead of hanging it.
    plovex::testing::FifoWatchdog watchdog(fifo, O_RDONLY);
    define("fifoPath", fifo);
    define("socketPath", socketPath);
    run(R"(
        encode({ outPath: fifoPath, width: 32, height: 32, images: [imagePath], frames: [[]] }).then(...report('fifo'));
        encode({ outPath: socketPath, width: 32, height: 32, images: [imagePath], frames: [[]] })
            .then(...report('socket'));
    )");
    // stop() returning true is reported as the call having waited for a reader.
    EXPECT_FALSE(watchdog.stop()) << "the call waited for a reader of the FIFO";
    EXPECT_THAT(logs(), ElementsAre("fifo rejected true ERR_UNEXPECTED \"Cannot create the file at " + fifo +
                                        ": not a regular file\"",
                                    "socket rejected true ERR_UNEXPECTED \"Cannot create the file at " + socketPath +
                                        ": not a regular file\""));
    // symlink_status shows that both special files are still in place and were not replaced by a
    // regular file.
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::symlink_status(socketPath).type(), std::filesystem::file_type::socket);
}

struct BadOptionsCase {
    const char* argument;
    const char* cause;
};

void PrintTo(const BadOptionsCase& c, std::ostream* out) { *out << c.argument; }

class BadOptionsTest : public EncodeFromJavaScriptTest, public ::testing::WithParamInterface<BadOptionsCase> {};

TEST_P(BadOptionsTest, OptionsThatCannotBeConvertedRejectBeforeTheEncoderRuns)
{
    // Each case is otherwise a valid encode of the marker file's path, which the encoder
    // would replace if it ran.
    const std::string out = temp.file("existing.mp4");
    writeMarker(out);
    define("outPath", out);
    // Every case reuses the same marker path, so a conversion that let the encoder run would
    // overwrite it.
    run(std::string("encode(") + GetParam().argument + ").then(...report('b'));");
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 1U);
    // The full three-level chain is matched as a prefix, so a cause such as "Cannot convert '[{"
    // only needs to match how the message begins.
    EXPECT_THAT(
        lines[0],
        ::testing::StartsWith(
            R"(b rejected true ERR_ARGUMENT_CONVERSION "Calling the 'encode' function has failed\n→ Caused by: The 1st argument cannot be cast to type EncodeOptions\n→ Caused by: )" +
            std::string(GetParam().cause)));
    EXPECT_EQ(plovex::testing::readFile(out), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Table, BadOptionsTest,
                         ::testing::Values(BadOptionsCase{"5", "Cannot convert '5' to EncodeOptions"},
                                           BadOptionsCase{"null", "Cannot convert 'null' to EncodeOptions"},
                                           BadOptionsCase{"undefined", "Cannot convert 'null' to EncodeOptions"},
                                           BadOptionsCase{"'options'", "Cannot convert 'options' to EncodeOptions"},
                                           BadOptionsCase{"[{ outPath, width: 32, height: 32, frames: [[]] }]",
                                                          "Cannot convert '[{"},
                                           BadOptionsCase{"{ outPath, width: 640.5, height: 32, frames: [[]] }",
                                                          "Cannot cast '640.5' for field 'width' of type Int"},
                                           BadOptionsCase{"{ outPath, width: 32, height: 32, fps: null, frames: [[]] }",
                                                          "Cannot cast 'null' for field 'fps' of type Int"},
                                           BadOptionsCase{"{ outPath, width: '32', height: 32, frames: [[]] }",
                                                          "Cannot cast '32' for field 'width' of type Int"}));

// Both zero arguments and two arguments fail the count check before any conversion or encoding.
TEST_F(EncodeFromJavaScriptTest, WrongArgumentCountsRejectWithoutRunningTheEncoder)
{
    const std::string out = temp.file("existing.mp4");
    writeMarker(out);
    define("outPath", out);
    run(R"(
        encode().then(...report('none'));
        encode({ outPath, width: 32, height: 32, images: [imagePath], frames: [[]] }, {}).then(...report('two'));
    )");
    EXPECT_THAT(logs(), ElementsAre(HasSubstr("none rejected true ERR_INVALID_ARGUMENT_COUNT"),
                                    HasSubstr("two rejected true ERR_INVALID_ARGUMENT_COUNT")));
    EXPECT_EQ(plovex::testing::readFile(out), "keep me");
}

TEST_F(EncodeFromJavaScriptTest, CallsMadeBackToBackRunOneAfterTheOther)
{
    const std::string first = temp.file("first.mp4");
    const std::string second = temp.file("second.mp4");
    define("first", first);
    define("second", second);
    // The logs arrive in call order, and the probe sees all 40 frames of the first file, so each
    // call on the queue starts only after the previous one has returned.
    run(R"(
        encode({ outPath: first, width: 96, height: 64, images: [imagePath], frames: frames(40) }).then(...report('first'));
        // Runs on the same queue: when its body starts, the first encode has returned.
        host.modules.Inspect.probe(first).then((seen) => console.log('probe saw', seen));
        encode({ outPath: second, width: 32, height: 32, images: [imagePath], frames: frames(1) }).then(...report('second'));
    )");
    EXPECT_THAT(logs(), ElementsAre("first resolved string " + first, "probe saw h264 96x64 40",
                                    "second resolved string " + second));
}

TEST_F(EncodeFromJavaScriptTest, TheJavaScriptThreadStaysResponsiveDuringALongEncode)
{
    define("outPath", temp.file("long.mp4"));
    // This call does not wait, so the zero-delay timer can fire while the encode is still running.
    runtime->evaluateScript(R"(
        encode({ outPath, width: 320, height: 240, images: [imagePath], frames: frames(150) }).then(...report('long'));
        setTimeout(() => console.log('timer during encode'), 0);
    )",
                            "responsive.js");
    // The timer line must appear before the encode resolves, which proves the JavaScript thread
    // was not blocked.
    ASSERT_TRUE(console.waitForLine("timer during encode"));
    // The test then waits for the encode itself to settle before reading the lines.
    runtime->waitUntilIdle();
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "timer during encode");
    EXPECT_THAT(lines[1], ::testing::StartsWith("long resolved string "));
}

} // namespace
