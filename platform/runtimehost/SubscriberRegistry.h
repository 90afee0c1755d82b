#pragma once

#include "runtimehost/AppDelegateSubscriber.h"
#include "runtimehost/RuntimeDelegateHandler.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::runtimehost {

// The registered application-delegate subscribers and runtime-delegate
// handlers, in registration order.
class SubscriberRegistry {
public:
    static SubscriberRegistry& shared();

    void addSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber);
    void addHandler(std::shared_ptr<RuntimeDelegateHandler> handler);

    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers() const;
    std::vector<std::shared_ptr<RuntimeDelegateHandler>> handlers() const;

    // Subscribers that respond to `callback`, in registry order.
    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribersRespondingTo(AppDelegateCallback callback) const;

    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers_;
    std::vector<std::shared_ptr<RuntimeDelegateHandler>> handlers_;
};

} // namespace platform::runtimehost
