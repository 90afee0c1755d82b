#pragma once

#include "application/View.h"
#include "application/ViewController.h"
#include "runtimehost/DefaultFactoryDelegate.h"
#include "runtimehost/GeneratedDependencyProvider.h"

#include <memory>

namespace platform::runtimehost {

// The delegate the runtime factory works with: it keeps the dependency
// provider and lets subscribers and handlers take part in building the root
// view.
class FactoryDelegateBase : public DefaultFactoryDelegate {
public:
    void setDependencyProvider(std::shared_ptr<GeneratedDependencyProvider> provider);
    const std::shared_ptr<GeneratedDependencyProvider>& dependencyProvider() const { return dependencyProvider_; }

    // Hands the root view to each subscriber that customises it, in registry order.
    virtual void customizeRootView(const std::shared_ptr<application::View>& rootView);
    // The first view controller a registered handler gives, else a plain one.
    virtual std::shared_ptr<application::ViewController> createRootViewController();

private:
    std::shared_ptr<GeneratedDependencyProvider> dependencyProvider_;
};

} // namespace platform::runtimehost
