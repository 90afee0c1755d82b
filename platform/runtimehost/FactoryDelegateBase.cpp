/*
 * Stores the dependency provider it is handed, forwards root-view customisation to
 * SubscriberDispatcher, and lets registered handlers supply the root controller.
 */
#include "runtimehost/FactoryDelegateBase.h"

#include "runtimehost/SubscriberDispatcher.h"
#include "runtimehost/SubscriberRegistry.h"

namespace platform::runtimehost {

void FactoryDelegateBase::setDependencyProvider(std::shared_ptr<GeneratedDependencyProvider> provider)
{
    dependencyProvider_ = std::move(provider);
}

void FactoryDelegateBase::customizeRootView(const std::shared_ptr<application::View>& rootView)
{
    SubscriberDispatcher::customizeRootView(rootView);
}

std::shared_ptr<application::ViewController> FactoryDelegateBase::createRootViewController()
{
    // Handlers are asked in registry order and the search stops at the first non-null controller;
    // with no handlers, or only null answers, a plain ViewController is made.
    for (const auto& handler : SubscriberRegistry::shared().handlers()) {
        if (auto controller = handler->createRootViewController()) return controller;
    }
    return std::make_shared<application::ViewController>();
}

} // namespace platform::runtimehost
