#pragma once

#include "application/UserActivityRestoring.h"

#include <functional>
#include <optional>

namespace platform::runtimehost {

// The restoration handler in the form the delegate operations take: a
// callable with the restoring objects as an optional list (absent for nil).
using RestorationCallable = std::function<void(std::optional<application::RestoringObjects>)>;

} // namespace platform::runtimehost
