/*
 * A scripted AppDelegateSubscriber for tests. Each override records "<name>:<callback>", then
 * returns or applies what the test has set in its public members. Several fakes that share one
 * vector therefore show the order of calls across them.
 */
#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::runtimehost::testing {

// A subscriber whose answers and handler behaviour a test sets; it writes
// "<name>:<callback>" into a shared log for every call it gets.
class FakeSubscriber : public AppDelegateSubscriber {
public:
    // respondsTo goes to the base to say which callbacks this subscriber takes. The log pointer is
    // not owned and may be null.
    FakeSubscriber(std::string name, AppDelegateCallbacks respondsTo, std::vector<std::string>* log)
        : AppDelegateSubscriber(respondsTo), name_(std::move(name)), log_(log)
    {
    }

    // Every bool callback returns this value.
    bool answer = false;
    // What the subscriber does with the restoration handler it is given.
    std::function<void(RestorationCallable)> onRestorationHandler;
    // Gets the fetch completion handler; when this hook is unset, the handler is dropped without
    // being called.
    std::function<void(application::FetchCompletionHandler)> onFetch;
    // Starts as every orientation.
    std::uint32_t orientations = application::orientationAll;

    bool didFinishLaunching(Application&, const std::optional<application::LaunchOptions>&) override
    {
        note("launch");
        return answer;
    }
    bool openURL(Application&, const foundation::URL& url, const application::OpenURLOptions&) override
    {
        note("open-url " + url.absoluteString());
        return answer;
    }
    bool continueUserActivity(Application&, const std::shared_ptr<application::UserActivity>& activity,
                              RestorationCallable handler) override
    {
        // The activity is dereferenced, so it must not be null here.
        note("continue-activity " + activity->activityType());
        // Without a hook, the restoration handler is dropped without being called.
        if (onRestorationHandler) onRestorationHandler(std::move(handler));
        return answer;
    }
    void performFetch(Application&, application::FetchCompletionHandler handler) override
    {
        note("fetch");
        if (onFetch) onFetch(std::move(handler));
    }
    std::uint32_t supportedInterfaceOrientations(Application&, const std::shared_ptr<application::Window>&) override
    {
        note("orientations");
        return orientations;
    }
    void customizeRootView(const std::shared_ptr<application::View>& view) override
    {
        note("root-view " + view->name());
    }
    void didBecomeActive(Application&) override { note("become-active"); }

private:
    void note(const std::string& what)
    {
        // A null log turns recording off.
        if (log_) log_->push_back(name_ + ":" + what);
    }

    std::string name_;
    std::vector<std::string>* log_;
};

} // namespace platform::runtimehost::testing
