#pragma once

#include <memory>

#include "dispatch/SerialQueue.h"

namespace platform::modulehost {

// The one serial queue (user-initiated) on which every asynchronous function
// that names no queue of its own runs. Created on first use, thread-safely.
std::shared_ptr<dispatch::SerialQueue> asyncFunctionQueue();

} // namespace platform::modulehost
