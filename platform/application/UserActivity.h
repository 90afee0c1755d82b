#pragma once

#include "foundation/URL.h"

#include <optional>
#include <string>

namespace platform::application {

// An activity the user may continue in the application, such as a web page
// opened from another device.
class UserActivity {
public:
    explicit UserActivity(std::string activityType, std::optional<foundation::URL> webpageURL = std::nullopt);

    // The activity type of a web page being browsed.
    static constexpr const char* browsingWebType = "NSUserActivityTypeBrowsingWeb";

    const std::string& activityType() const { return activityType_; }
    const std::optional<foundation::URL>& webpageURL() const { return webpageURL_; }

private:
    std::string activityType_;
    std::optional<foundation::URL> webpageURL_;
};

} // namespace platform::application
