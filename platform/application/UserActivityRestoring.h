#pragma once

#include "application/UserActivity.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::application {

// An object that can restore its state from a continued user activity.
class UserActivityRestoring {
public:
    virtual ~UserActivityRestoring() = default;
    virtual void restoreUserActivityState(const UserActivity& activity) = 0;
};

using RestoringObjects = std::vector<std::shared_ptr<UserActivityRestoring>>;

// The platform's array form of restoring objects; null stands for nil.
using RestoringArray = std::shared_ptr<const RestoringObjects>;

// The platform's restoration handler block. Copies share the one block.
using RestorationHandler = std::shared_ptr<const std::function<void(RestoringArray)>>;

inline RestorationHandler makeRestorationHandler(std::function<void(RestoringArray)> body)
{
    return std::make_shared<const std::function<void(RestoringArray)>>(std::move(body));
}

} // namespace platform::application
