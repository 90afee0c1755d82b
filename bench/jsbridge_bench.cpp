// Cost of the JavaScript path to native modules:
// 1. round trips of a trivial asynchronous call from JavaScript to the module host's queue
//    and back, one after another and many in flight at once;
// 2. one small encode called from JavaScript against encodeVideo called directly.
#include "PlovexVideo/EncodeOptions.h"
#include "PlovexVideo/EncodeVideo.h"
#include "PlovexVideo/PlovexVideoModule.h"
#include "dispatch/Semaphore.h"
#include "dispatch/SerialQueue.h"
#include "jsruntime/JsRuntime.h"
#include "modulehost/AsyncFunction.h"
#include "modulehost/HostContext.h"
#include "modulehost/Module.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using platform::jsruntime::ConsoleLevel;
using platform::jsruntime::JsRuntime;
using platform::jsruntime::JsRuntimeOptions;
using platform::modulehost::HostContext;
using platform::modulehost::ModuleEntry;

class BenchModule : public platform::modulehost::Module {
public:
    explicit BenchModule(std::shared_ptr<HostContext> context) : Module(context) {}
    platform::modulehost::ModuleDefinition moduleDefinition() const override
    {
        using namespace platform::modulehost;
        // noop hands its number straight back, so a round trip measures only the bridge and the
        // host queue; the module is reachable from scripts as host.modules.Bench.
        return makeModuleDefinition(Name("Bench"), AsyncFunction("noop", [](double value) { return value; }));
    }
};

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Takes the samples by value, so sorting leaves the caller's vector untouched. With an even count
// it returns the upper of the two middle values, e.g. {1,2,3,4} gives 3. Callers pass 5 or 21
// samples.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the script and waits until every timer and call it started has finished.
double timeScript(JsRuntime& runtime, const std::string& source)
{
    // The clock starts before evaluation, so the time covers parsing as well as all the
    // asynchronous work the script queued.
    const auto start = Clock::now();
    runtime.evaluateScript(source, "bench.js");
    runtime.waitUntilIdle();
    return seconds(Clock::now() - start);
}

void benchRoundTrips(JsRuntime& runtime)
{
    constexpr int calls = 5000;
    // The two drivers stay on globalThis for the later timed scripts. sequential starts each call
    // only inside the previous promise's then, so one call is outstanding at a time; inFlight
    // issues all n before any resolves. timeScript's waitUntilIdle, not the scripts, does the
    // waiting.
    runtime.evaluateScriptAndWait(R"(
        globalThis.sequential = (n) => {
            let i = 0;
            const next = () => { if (i++ < n) host.modules.Bench.noop(i).then(next); };
            next();
        };
        globalThis.inFlight = (n) => {
            const all = [];
            for (let i = 0; i < n; ++i) all.push(host.modules.Bench.noop(i));
            return Promise.all(all);
        };
    )",
                                  "setup.js");
    timeScript(runtime, "sequential(200); inFlight(200);"); // warm-up

    std::vector<double> sequential, inFlight;
    // Each run times both shapes back to back, so a change in machine load touches both series
    // alike.
    for (int run = 0; run < 5; ++run) {
        sequential.push_back(timeScript(runtime, "sequential(" + std::to_string(calls) + ");"));
        inFlight.push_back(timeScript(runtime, "inFlight(" + std::to_string(calls) + ");"));
    }
    const double seq = median(sequential);
    const double par = median(inFlight);
    // Rates come from the medians: 5000 calls in 0.25 s print 20000 calls/s and 50.00 us per call.
    std::printf("round trip, one call at a time : %8.0f calls/s  (%6.2f us per call, %d calls, median of 5)\n",
                calls / seq, seq / calls * 1e6, calls);
    std::printf("round trip, all calls in flight: %8.0f calls/s  (%6.2f us per call, %d calls, median of 5)\n",
                calls / par, par / calls * 1e6, calls);
}

void benchEncode(JsRuntime& runtime, const std::filesystem::path& directory)
{
    const std::string image = (directory / "image.png").string();
    // ffmpeg's lavfi source renders one 64x48 orange frame; if the command fails or the file is
    // absent, haveImage is false and the encodes run with empty frames and no image.
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=orange:s=64x48 -frames:v 1 '" + image + "'";
    const bool haveImage = std::system(command.c_str()) == 0 && std::filesystem::exists(image);
    const std::string out = (directory / "small.mp4").string();
    constexpr int frames = 10;

    auto options = plovex::EncodeOptions::makeDefault();
    options->setOutPath(out);
    options->setWidth(64);
    options->setHeight(48);
    options->setFps(30);
    std::vector<std::vector<double>> placements(frames);
    if (haveImage) {
        options->setImages({image});
        // Six numbers per frame: image 0, x and y both shifted by i, size 64x48, and 1.
        for (int i = 0; i < frames; ++i) placements[i] = {0, double(i), double(i), 64, 48, 1};
    }
    options->setFrames(placements);

    // The same frames as a JavaScript array literal, so the script encode matches the direct one:
    // with an image, frame 2 reads [0,2,2,64,48,1]; without one, each frame is [].
    std::string framesJs = "[";
    for (int i = 0; i < frames; ++i)
        framesJs += std::string(i ? "," : "") +
                    (haveImage ? "[0," + std::to_string(i) + "," + std::to_string(i) + ",64,48,1]" : "[]");
    framesJs += "]";
    // A rejection is printed through console.error, which the console sink sends to stderr, and
    // the timed run still completes.
    const std::string script = "host.modules.PlovexVideo.encode({ outPath: '" + out +
                               "', width: 64, height: 48, images: " + (haveImage ? "['" + image + "']" : "[]") +
                               ", frames: " + framesJs + " }).catch((e) => console.error(e.message));";

    // Gives no width, height or images, so the module refuses the call at once; the empty catch
    // keeps the rejection silent, leaving the bridge's cost for a failing call.
    const std::string refused =
        "host.modules.PlovexVideo.encode({ outPath: '" + out + "', frames: " + framesJs + " }).catch(() => {});";

    // The same encode on a queue of its own: what a thread hop costs the encoder itself.
    platform::dispatch::SerialQueue worker("bench.worker");
    auto onWorker = [&] {
        // A fresh semaphore starting at zero, so wait blocks until this encode signals.
        platform::dispatch::Semaphore done(0);
        const auto start = Clock::now();
        worker.async([&] {
            plovex::encodeVideo(*options);
            done.signal();
        });
        done.wait();
        return seconds(Clock::now() - start);
    };

    plovex::encodeVideo(*options); // warm-up
    // One untimed run of each path keeps first-use costs out of the samples.
    onWorker();
    timeScript(runtime, script);

    constexpr int runs = 21;
    std::vector<double> direct, worked, viaJs, rejected;
    // Direct, worker, script and refused calls interleave within each run.
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        plovex::encodeVideo(*options);
        direct.push_back(seconds(Clock::now() - start));
        worked.push_back(onWorker());
        viaJs.push_back(timeScript(runtime, script));
        rejected.push_back(timeScript(runtime, refused));
    }
    const double d = median(direct) * 1e3;
    const double w = median(worked) * 1e3;
    const double j = median(viaJs) * 1e3;
    std::printf("small encode (64x48, %d frames%s), median of %d:\n", frames, haveImage ? ", one image" : ", no image",
                runs);
    auto fastest = [](const std::vector<double>& values) {
        return *std::min_element(values.begin(), values.end()) * 1e3;
    };
    std::printf("  encodeVideo called directly            : %8.3f ms (fastest %.3f ms)\n", d, fastest(direct));
    std::printf("  encodeVideo on a worker queue, waited on: %8.3f ms (fastest %.3f ms)\n", w, fastest(worked));
    std::printf("  encode called from JavaScript           : %8.3f ms (fastest %.3f ms)\n", j, fastest(viaJs));
    // The percentage is relative to the direct median: j = 12 ms and d = 10 ms print +2.000 ms and
    // +20.0%.
    std::printf(
        "  overhead of the JavaScript path: %+.3f ms (%+.1f%%) over the direct call, %+.3f ms over the worker\n", j - d,
        (j - d) / d * 100.0, j - w);
    std::printf("  the same call refused at once ('nothing to encode') from JavaScript: %.3f ms\n",
                median(rejected) * 1e3);
}

} // namespace

int main()
{
    // The process id in the folder name keeps concurrent runs from sharing files.
    const auto directory =
        std::filesystem::temp_directory_path() / ("plovex-jsbridge-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);

    // Set by onInitialised and held here, so the host context outlives that callback.
    std::shared_ptr<HostContext> hostContext;
    JsRuntimeOptions options;
    // Only errors and warnings reach stderr; other console output is dropped.
    options.consoleSink = [](ConsoleLevel level, const std::string& text) {
        if (level == ConsoleLevel::Error || level == ConsoleLevel::Warn) std::fprintf(stderr, "%s\n", text.c_str());
    };
    // Runs when the runtime is set up, registering both modules before any script refers to
    // host.modules.
    options.onInitialised = [&hostContext](JsRuntime& runtime) {
        hostContext = HostContext::create();
        hostContext->registerModules(
            {ModuleEntry{platform::modulehost::moduleClassOf<BenchModule>("BenchModule"), std::nullopt},
             ModuleEntry{plovex::PlovexVideoModule::moduleClass(), std::nullopt}});
        runtime.installHostContext(hostContext);
    };
    {
        // The inner scope destroys the runtime before the directory is removed.
        JsRuntime runtime(std::move(options));
        benchRoundTrips(runtime);
        benchEncode(runtime, directory);
    }
    // The error_code overload does not throw; a failed cleanup is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return 0;
}
