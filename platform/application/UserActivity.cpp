/*
 * Builds a user activity by moving its type and optional web page URL in.
 */
#include "application/UserActivity.h"

namespace platform::application {

UserActivity::UserActivity(std::string activityType, std::optional<foundation::URL> webpageURL)
    : activityType_(std::move(activityType)), webpageURL_(std::move(webpageURL))
{
}

} // namespace platform::application
