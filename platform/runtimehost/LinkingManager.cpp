/*
 * Holds process-wide linking state behind one mutex: the replaceable shared manager and weak
 * references to the runtimes that receive events. The static entry points forward to the shared
 * instance's virtual handlers, which reduce their input to a URL string for emitURL to broadcast.
 */
#include "runtimehost/LinkingManager.h"

namespace platform::runtimehost {
namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<LinkingManager> manager;
    std::vector<std::weak_ptr<jsruntime::JsRuntime>> runtimes;
};

State& state()
{
    static State shared;
    return shared;
}

} // namespace

std::shared_ptr<LinkingManager> LinkingManager::shared()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Creates the default lazily, so after setShared(nullptr) the next call builds a fresh
    // instance.
    if (!s.manager) s.manager = std::make_shared<LinkingManager>();
    return s.manager;
}

void LinkingManager::setShared(std::shared_ptr<LinkingManager> manager)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.manager = std::move(manager);
}

void LinkingManager::addRuntime(const std::shared_ptr<jsruntime::JsRuntime>& runtime)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Drops destroyed runtimes first; a runtime added twice stays listed twice.
    std::erase_if(s.runtimes, [](const auto& weak) { return weak.expired(); });
    s.runtimes.push_back(runtime);
}

bool LinkingManager::openURL(application::Application& app, const foundation::URL& url,
                             const modulehost::Dictionary& options)
{
    return shared()->handleOpenURL(app, url, options);
}

bool LinkingManager::continueUserActivity(application::Application& app,
                                          const std::shared_ptr<application::UserActivity>& activity,
                                          application::RestorationHandler handler)
{
    return shared()->handleContinueUserActivity(app, activity, std::move(handler));
}

bool LinkingManager::handleOpenURL(application::Application&, const foundation::URL& url, const modulehost::Dictionary&)
{
    return emitURL(url.absoluteString());
}

bool LinkingManager::handleContinueUserActivity(application::Application&,
                                                const std::shared_ptr<application::UserActivity>& activity,
                                                application::RestorationHandler)
{
    // Null activities, other activity types and activities without a webpage URL answer false
    // without emitting.
    if (!activity || activity->activityType() != application::UserActivity::browsingWebType || !activity->webpageURL())
        return false;
    return emitURL(activity->webpageURL()->absoluteString());
}

bool LinkingManager::emitURL(const std::string& url)
{
    // Strong references are taken under the lock, so emitting runs unlocked and no runtime is
    // destroyed midway.
    std::vector<std::shared_ptr<jsruntime::JsRuntime>> live;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        for (const auto& weak : s.runtimes) {
            if (auto runtime = weak.lock()) live.push_back(std::move(runtime));
        }
    }
    bool heard = false;
    // Calling emitEvent before || reaches every runtime even after one has heard; with no live
    // runtime the answer is false.
    for (const auto& runtime : live) heard = runtime->emitEvent("url", modulehost::Dictionary{{"url", url}}) || heard;
    return heard;
}

} // namespace platform::runtimehost
