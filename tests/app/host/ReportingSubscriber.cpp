// A subscriber for the test host: it reports on standard output what the
// application delegate hands it, so that process tests can see the order and
// the answers. URLs with the scheme "taken" and activities of the type
// "taken-activity" are taken; everything else is declined.

#include "app/AppDelegate.h"
#include "application/Application.h"
#include "application/LoadHooks.h"
#include "application/Screen.h"
#include "dispatch/MemoryPressure.h"
#include "runtimehost/RuntimeFactory.h"
#include "runtimehost/SubscriberRegistry.h"

#include <cstdio>
#include <string>

namespace {

using namespace platform;

// Flushes after each line, so a parent waiting on the pipe sees reports as soon as they happen, in
// the same order as the program's own console output.
void report(const std::string& line)
{
    const std::string text = "subscriber: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Truncates each coordinate toward zero through static_cast<int>, so a frame of 0,0,390.5,844
// prints as 0,0,390,844.
std::string describeRect(const application::Rect& rect)
{
    return std::to_string(static_cast<int>(rect.x)) + "," + std::to_string(static_cast<int>(rect.y)) + "," +
           std::to_string(static_cast<int>(rect.width)) + "," + std::to_string(static_cast<int>(rect.height));
}

class ReportingSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    // The base class is given the set of callbacks this subscriber handles, from launch through
    // termination.
    ReportingSubscriber()
        : AppDelegateSubscriber(
              {runtimehost::AppDelegateCallback::didFinishLaunching, runtimehost::AppDelegateCallback::openURL,
               runtimehost::AppDelegateCallback::continueUserActivity,
               runtimehost::AppDelegateCallback::didBecomeActive, runtimehost::AppDelegateCallback::willResignActive,
               runtimehost::AppDelegateCallback::didEnterBackground,
               runtimehost::AppDelegateCallback::willEnterForeground,
               runtimehost::AppDelegateCallback::didReceiveMemoryWarning,
               runtimehost::AppDelegateCallback::willTerminate})
    {
    }

    // runtimeStarted is 1 only when both casts succeed and the factory holds at least one runtime.
    // If the delegate is not a plovex::AppDelegate, the line shows 0 and window=none. Options
    // print as key=describe(value); pairs, or "none" when absent.
    bool didFinishLaunching(Application& app, const std::optional<application::LaunchOptions>& options) override
    {
        auto delegate = std::dynamic_pointer_cast<plovex::AppDelegate>(app.delegate());
        auto factory =
            delegate ? std::dynamic_pointer_cast<runtimehost::RuntimeFactory>(delegate->runtimeFactory()) : nullptr;
        const bool started = factory && !factory->runtimes().empty();
        auto window = delegate ? delegate->window() : nullptr;
        std::string optionsText = "none";
        if (options) {
            optionsText = "{";
            for (const auto& [key, value] : *options)
                optionsText += key.rawValue + "=" + modulehost::describe(value) + ";";
            optionsText += "}";
        }
        report("launch runtimeStarted=" + std::to_string(started) +
               " window=" + (window ? describeRect(window->frame()) : "none") +
               " screen=" + describeRect(application::Screen::mainScreen()->bounds()) + " options=" + optionsText);
        return false;
    }

    bool openURL(Application&, const foundation::URL& url, const application::OpenURLOptions&) override
    {
        const bool taken = url.scheme() == "taken";
        report("open-url " + url.absoluteString() + (taken ? " taken" : " declined"));
        return taken;
    }

    bool continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>& activity,
                              runtimehost::RestorationCallable handler) override
    {
        const bool taken = activity->activityType() == "taken-activity";
        report("continue-activity " + activity->activityType() + (taken ? " taken" : " declined"));
        // The restoration handler is called at once with no objects, whether or not the activity
        // is taken, so the caller is never left waiting for it.
        if (handler) handler(std::nullopt);
        return taken;
    }

    void didBecomeActive(Application&) override { report("become-active"); }
    void willResignActive(Application&) override { report("resign-active"); }
    void didEnterBackground(Application&) override { report("enter-background"); }
    void willEnterForeground(Application&) override { report("enter-foreground"); }
    void didReceiveMemoryWarning(Application&) override { report("memory-warning"); }
    void willTerminate(Application&) override { report("will-terminate"); }

private:
    // Built with the subscriber, this handler writes the "memory pressure" line, which the
    // lifecycle test expects right before the memory-warning report.
    platform::dispatch::MemoryPressure::Handler pressure_{[] { report("memory pressure"); }};
};

// After the host's own loader, so the reporting subscriber comes last.
const application::LoadHookRegistrar registrar(application::loadOrderModuleHost + 1, [] {
    runtimehost::SubscriberRegistry::shared().addSubscriber(std::make_shared<ReportingSubscriber>());
});

} // namespace
