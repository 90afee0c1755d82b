/*
 * Keeps the process-wide lists of app-delegate subscribers and runtime-delegate handlers, guarded
 * by one mutex. The add methods drop null pointers and append under the lock. The readers copy a
 * vector while holding the lock, so callers walk a snapshot that a later add or clear does not
 * change.
 */
#include "runtimehost/SubscriberRegistry.h"

namespace platform::runtimehost {

SubscriberRegistry& SubscriberRegistry::shared()
{
    // A function-local static is built on the first call, and C++ makes that first build
    // thread-safe; every later call returns the same instance.
    static SubscriberRegistry registry;
    return registry;
}

void SubscriberRegistry::addSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber)
{
    if (!subscriber) return;
    std::lock_guard lock(mutex_);
    subscribers_.push_back(std::move(subscriber));
}

void SubscriberRegistry::addHandler(std::shared_ptr<RuntimeDelegateHandler> handler)
{
    if (!handler) return;
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

std::vector<std::shared_ptr<AppDelegateSubscriber>> SubscriberRegistry::subscribers() const
{
    std::lock_guard lock(mutex_);
    return subscribers_;
}

std::vector<std::shared_ptr<RuntimeDelegateHandler>> SubscriberRegistry::handlers() const
{
    std::lock_guard lock(mutex_);
    return handlers_;
}

std::vector<std::shared_ptr<AppDelegateSubscriber>>
SubscriberRegistry::subscribersRespondingTo(AppDelegateCallback callback) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AppDelegateSubscriber>> result;
    for (const auto& subscriber : subscribers_) {
        // respondsTo runs while the mutex is held, and std::mutex is not recursive, so a
        // subscriber must not call back into this registry from it.
        if (subscriber->respondsTo(callback)) result.push_back(subscriber);
    }
    return result;
}

void SubscriberRegistry::clear()
{
    std::lock_guard lock(mutex_);
    subscribers_.clear();
    handlers_.clear();
}

} // namespace platform::runtimehost
