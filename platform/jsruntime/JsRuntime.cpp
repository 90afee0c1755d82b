/*
 * Owns a dedicated JavaScript thread with its EventLoop and JsEngine. The constructor starts the
 * thread and blocks until that thread has attached the loop, built and initialised the engine, set
 * engine_ and listenerCounts_ and run onInitialised. Calls made from other threads are posted to
 * the loop and reach the engine only through a weak pointer; calls made on the JavaScript thread
 * run at once. The destructor stops the loop, and the thread then drops the engine.
 */
#include "jsruntime/JsRuntime.h"

#include "foundation/FileSystemRepresentation.h"
#include "jsruntime/JsEngine.h"
#include "jsruntime/ListenerCounts.h"

#include <fstream>
#include <future>
#include <sstream>
#include <utility>

namespace platform::jsruntime {

using modulehost::Dictionary;
using modulehost::HostContext;
using modulehost::NativeValue;

namespace {

// Queues an event for the listeners; the engine is only touched on its own thread.
bool postEvent(const std::weak_ptr<EventLoop>& weakLoop, const std::weak_ptr<JsEngine>& weakEngine,
               const std::shared_ptr<ListenerCounts>& counts, std::string name, NativeValue payload)
{
    // Events whose name has no listener are refused before anything is posted. False also comes
    // back when the loop is gone or has stopped.
    if (!counts || !counts->has(name)) return false;
    auto loop = weakLoop.lock();
    if (!loop) return false;
    return loop->post([weakEngine, name = std::move(name), payload = std::move(payload)] {
        if (auto engine = weakEngine.lock()) engine->emitEvent(name, payload);
    });
}

} // namespace

JsRuntime::JsRuntime(JsRuntimeOptions options) : options_(std::move(options)), loop_(std::make_shared<EventLoop>())
{
    if (!options_.consoleSink) options_.consoleSink = &Console::writeToStandardStreams;
    std::promise<void> ready;
    auto initialised = ready.get_future();
    // After `ready` the thread uses only what it captured by value, never `this`, so the
    // runtime may even be destroyed on its own thread.
    thread_ = std::thread([this, &ready, loop = loop_, sink = options_.consoleSink] {
        loop->attachToCurrentThread();
        auto engine = std::make_shared<JsEngine>(loop, sink);
        engine->initialise();
        engine_ = engine;
        listenerCounts_ = engine->listenerCounts();
        // onInitialised runs on the JavaScript thread before the constructor returns. A
        // std::exception it throws is logged, and construction still completes.
        if (options_.onInitialised) {
            try {
                options_.onInitialised(*this);
            } catch (const std::exception& error) {
                sink(ConsoleLevel::Error, std::string("Initialising the JavaScript runtime failed: ") + error.what());
            }
        }
        ready.set_value();

        loop->run();
        // The loop has stopped: nothing else will run here, so the engine can go.
        engine.reset();
    });
    initialised.wait();
}

JsRuntime::~JsRuntime()
{
    // Stopping first makes run() return after the task in progress. On the JavaScript thread
    // itself join() would wait for the current thread, so that thread is detached instead.
    loop_->stop();
    if (!thread_.joinable()) return;
    if (isJavaScriptThread())
        thread_.detach();
    else
        thread_.join();
}

bool JsRuntime::isJavaScriptThread() const { return loop_->isLoopThread(); }

void JsRuntime::perform(std::function<void(JsEngine&)> work)
{
    // On the JavaScript thread the work runs synchronously. Otherwise it is posted, and it is
    // dropped if the loop has stopped or the engine is gone.
    if (isJavaScriptThread()) {
        if (auto engine = engine_.lock()) work(*engine);
        return;
    }
    std::weak_ptr<JsEngine> weakEngine = engine_;
    loop_->post([weakEngine, work = std::move(work)] {
        if (auto engine = weakEngine.lock()) work(*engine);
    });
}

void JsRuntime::reportError(const std::string& text) const { options_.consoleSink(ConsoleLevel::Error, text); }

void JsRuntime::evaluateScript(std::string source, std::string sourceURL)
{
    // Failures are only logged; the caller gets no result.
    perform([source = std::move(source), sourceURL = std::move(sourceURL)](JsEngine& engine) {
        ScriptResult result = engine.evaluate(source, sourceURL, false);
        if (!result.ok()) engine.reportError(*result.error);
    });
}

ScriptResult JsRuntime::evaluateScriptAndWait(std::string source, std::string sourceURL)
{
    ScriptResult stopped;
    stopped.error = "The JavaScript runtime has stopped";
    // On the JavaScript thread the script is evaluated directly, since waiting there for a queued
    // task would block the thread that has to run it.
    if (isJavaScriptThread()) {
        auto engine = engine_.lock();
        return engine ? engine->evaluate(source, sourceURL, true) : stopped;
    }
    auto promise = std::make_shared<std::promise<ScriptResult>>();
    auto future = promise->get_future();
    std::weak_ptr<JsEngine> weakEngine = engine_;
    const bool queued =
        loop_->post([weakEngine, promise, source = std::move(source), sourceURL = std::move(sourceURL)] {
            if (auto engine = weakEngine.lock()) promise->set_value(engine->evaluate(source, sourceURL, true));
        });
    if (!queued) return stopped;
    try {
        // If the engine is gone, or the task is destroyed unrun, the promise is never set and
        // get() throws future_error.
        return future.get();
    } catch (const std::future_error&) {
        // The runtime stopped before the script's turn came.
        return stopped;
    }
}

bool JsRuntime::evaluateScriptFile(const std::string& path)
{
    // A path with no file-system form is reported the same way as a file that cannot be opened.
    const char* name = foundation::fileSystemRepresentation(path);
    std::ifstream file;
    if (name) file.open(name, std::ios::binary);
    if (!file.is_open()) {
        reportError("Cannot read the script \"" + path + "\"");
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        reportError("Cannot read the script \"" + path + "\"");
        return false;
    }
    // True means the script was read and queued, not that it ran without error.
    evaluateScript(contents.str(), path);
    return true;
}

void JsRuntime::runApplication(std::string appKey, std::optional<Dictionary> launchOptions)
{
    perform([appKey = std::move(appKey), launchOptions = std::move(launchOptions)](JsEngine& engine) {
        engine.runApplication(appKey, launchOptions);
    });
}

void JsRuntime::installHostContext(std::shared_ptr<HostContext> hostContext)
{
    // The emitter posts events straight to the loop, filtered by the listener counts shared with
    // the engine.
    if (hostContext) {
        // The context may outlive the runtime; it holds nothing of the runtime but weak references.
        std::weak_ptr<EventLoop> weakLoop = loop_;
        std::weak_ptr<JsEngine> weakEngine = engine_;
        std::shared_ptr<ListenerCounts> counts = listenerCounts_;
        hostContext->setEventEmitter(
            [weakLoop, weakEngine, counts](const std::string& name, const NativeValue& payload) {
                return postEvent(weakLoop, weakEngine, counts, name, payload);
            });
    }
    perform([hostContext = std::move(hostContext)](JsEngine& engine) mutable {
        engine.installHostContext(std::move(hostContext));
    });
}

bool JsRuntime::emitEvent(std::string name, NativeValue payload)
{
    // Returns false when no listener is registered for the name or the loop can no longer take
    // tasks.
    return postEvent(loop_, engine_, listenerCounts_, std::move(name), std::move(payload));
}

bool JsRuntime::hasPendingWork() const { return loop_->hasPendingWork(); }

void JsRuntime::waitUntilIdle() const { loop_->waitUntilIdle(); }

bool JsRuntime::waitUntilIdleFor(std::chrono::milliseconds timeout) const { return loop_->waitUntilIdleFor(timeout); }

void JsRuntime::setIdleHandler(std::function<void()> handler) { loop_->setIdleHandler(std::move(handler)); }

} // namespace platform::jsruntime
