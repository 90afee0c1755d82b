/*
 * Starts one runtime per startRuntime call. Each runtime gets a hook that installs a fresh host
 * context when it initialises, and it is made visible to the main loop and the linking manager.
 * The factory then builds the window's root view, reads the delegate's bundle from disk and runs
 * the module. Every failure path reports the problem and asks the main loop to exit with status 1.
 */
#include "runtimehost/RuntimeFactory.h"

#include "application/ApplicationMain.h"
#include "application/MainLoop.h"
#include "foundation/Bundle.h"
#include "foundation/FileSystemRepresentation.h"
#include "runtimehost/HostContextCreation.h"
#include "runtimehost/LinkingManager.h"

#include <fstream>
#include <sstream>

namespace platform::runtimehost {

// Lets the application loop see whether the runtime still has work.
class RuntimeFactory::Activity : public application::PendingWorkSource {
public:
    // Holds the runtime weakly, so the activity does not keep it alive.
    explicit Activity(std::weak_ptr<jsruntime::JsRuntime> runtime) : runtime_(std::move(runtime)) {}
    bool hasPendingWork() const override
    {
        auto runtime = runtime_.lock();
        return runtime && runtime->hasPendingWork();
    }

private:
    std::weak_ptr<jsruntime::JsRuntime> runtime_;
};

namespace {

void fail(const std::string& message)
{
    application::reportProblem(message);
    // Only requests the exit; the caller must still return so that no further step runs.
    application::MainLoop::shared().requestExit(1);
}

std::optional<std::string> readFile(const std::string& path)
{
    // A path with no file-system representation is treated as unreadable.
    const char* name = foundation::fileSystemRepresentation(path);
    if (!name) return std::nullopt;
    std::ifstream file(name, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(contents).str();
}

} // namespace

RuntimeFactory::RuntimeFactory(const std::shared_ptr<FactoryDelegateBase>& delegate) : delegate_(delegate) {}

RuntimeFactory::~RuntimeFactory() = default;

std::optional<foundation::URL> RuntimeFactory::bundleURL() const
{
    auto delegate = delegate_.lock();
    if (!delegate) return std::nullopt;
    return delegate->bundleURL();
}

std::shared_ptr<jsruntime::JsRuntime> RuntimeFactory::makeRuntime()
{
    jsruntime::JsRuntimeOptions options;
    // The context is created when the runtime reports initialisation, not here, so each runtime
    // gets its own context carrying the provider's modules.
    options.onInitialised = [](jsruntime::JsRuntime& runtime) { runtime.installHostContext(createHostContext()); };
    auto runtime = std::make_shared<jsruntime::JsRuntime>(std::move(options));
    runtime->setIdleHandler([] { application::MainLoop::shared().wakeUp(); });
    return runtime;
}

void RuntimeFactory::buildRootView(const std::shared_ptr<application::Window>& window, const std::string& moduleName)
{
    auto delegate = delegate_.lock();
    // Without a window or a live delegate no root view is built, though startRuntime still loads
    // and runs the bundle.
    if (!window || !delegate) return;
    auto rootView = std::make_shared<application::View>(window->frame(), moduleName);
    auto controller = delegate->createRootViewController();
    controller->setView(rootView);
    // The delegate customises the view after it is attached to the controller and before the
    // window shows it.
    delegate->customizeRootView(rootView);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
}

bool RuntimeFactory::loadBundle(jsruntime::JsRuntime& runtime)
{
    std::optional<foundation::URL> url;
    if (auto delegate = delegate_.lock()) {
        const RuntimeBridge bridge;
        url = delegate->sourceURLForBridge(&bridge);
    }
    // A delegate that is gone and a delegate that names no bundle are both reported as a missing
    // main.jsbundle.
    if (!url) {
        fail("no JavaScript bundle: main.jsbundle is missing from " + foundation::Bundle::mainBundle()->bundlePath());
        return false;
    }
    if (!url->isFileURL()) {
        fail("cannot load the JavaScript bundle " + url->absoluteString() + ": only local files can be loaded");
        return false;
    }
    const std::string path = url->path();
    auto source = readFile(path);
    if (!source) {
        fail("cannot read the JavaScript bundle " + path);
        return false;
    }
    // Evaluation is synchronous, so runApplication in startRuntime runs only after the bundle has
    // finished evaluating.
    auto result = runtime.evaluateScriptAndWait(std::move(*source), path);
    if (!result.ok()) {
        fail("the JavaScript bundle failed to load: " + *result.error);
        return false;
    }
    return true;
}

void RuntimeFactory::startRuntime(const std::string& moduleName, const std::shared_ptr<application::Window>& window,
                                  const std::optional<modulehost::Dictionary>& launchOptions)
{
    auto runtime = makeRuntime();
    // The runtime is retained and registered before the bundle loads, so it stays listed even when
    // loading fails.
    runtimes_.push_back(runtime);
    auto activity = std::make_shared<Activity>(runtime);
    activities_.push_back(activity);
    application::MainLoop::shared().addPendingWorkSource(activity);
    LinkingManager::addRuntime(runtime);

    buildRootView(window, moduleName);
    if (!loadBundle(*runtime)) return;
    runtime->runApplication(moduleName, launchOptions);
}

} // namespace platform::runtimehost
