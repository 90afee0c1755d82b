#pragma once

#include "application/Application.h"
#include "application/UserActivity.h"
#include "application/UserActivityRestoring.h"
#include "foundation/URL.h"
#include "jsruntime/JsRuntime.h"
#include "modulehost/NativeValue.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::runtimehost {

// Delivers opened URLs, and continued web-browsing activities with a web page
// URL, to the JavaScript application: every listener of the 'url' event is
// called with { url }. Answers true when at least one listener is registered.
// The restoration handler is not called: JavaScript restores no native object.
//
// The class operations go to the shared instance, which a test may replace.
class LinkingManager {
public:
    virtual ~LinkingManager() = default;

    static bool openURL(application::Application& app, const foundation::URL& url,
                        const modulehost::Dictionary& options);
    static bool continueUserActivity(application::Application& app,
                                     const std::shared_ptr<application::UserActivity>& activity,
                                     application::RestorationHandler handler);

    // Runtimes that receive the events; held weakly.
    static void addRuntime(const std::shared_ptr<jsruntime::JsRuntime>& runtime);

    static std::shared_ptr<LinkingManager> shared();
    // Replaces the shared instance; null restores the default.
    static void setShared(std::shared_ptr<LinkingManager> manager);

protected:
    virtual bool handleOpenURL(application::Application& app, const foundation::URL& url,
                               const modulehost::Dictionary& options);
    virtual bool handleContinueUserActivity(application::Application& app,
                                            const std::shared_ptr<application::UserActivity>& activity,
                                            application::RestorationHandler handler);

    // Emits the 'url' event to every live runtime; true when any has a listener.
    static bool emitURL(const std::string& url);
};

} // namespace platform::runtimehost
