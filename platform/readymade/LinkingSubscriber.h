#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

#include <optional>
#include <string>

namespace platform::readymade {

// Notes the URLs and web-browsing activities the application is asked to
// open for the linking module. It takes none of them: JavaScript receives
// them as 'url' events from the runtime's linking manager.
class LinkingSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    LinkingSubscriber();

    bool openURL(Application& app, const foundation::URL& url, const application::OpenURLOptions& options) override;
    bool continueUserActivity(Application& app, const std::shared_ptr<application::UserActivity>& activity,
                              runtimehost::RestorationCallable handler) override;

    // The last URL seen, as text.
    const std::optional<std::string>& lastURL() const { return lastURL_; }

private:
    std::optional<std::string> lastURL_;
};

} // namespace platform::readymade
