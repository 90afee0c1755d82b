/*
 * Returns one process-wide serial queue, built as a function-local static on the first call and
 * shared by every later caller.
 */
#include "modulehost/AsyncFunctionQueue.h"

namespace platform::modulehost {

std::shared_ptr<dispatch::SerialQueue> asyncFunctionQueue()
{
    static const auto queue = std::make_shared<dispatch::SerialQueue>("plovex.modulehost.async-functions",
                                                                      dispatch::QualityOfService::UserInitiated);
    return queue;
}

} // namespace platform::modulehost
