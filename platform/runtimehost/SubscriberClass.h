#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::runtimehost {

// An application-delegate subscriber class: its name and its plain initialiser.
struct SubscriberClass {
    std::string className;
    std::function<std::shared_ptr<AppDelegateSubscriber>()> create;
};

template <class S>
SubscriberClass subscriberClassOf(std::string className)
{
    return SubscriberClass{std::move(className), [] { return std::make_shared<S>(); }};
}

} // namespace platform::runtimehost
