#pragma once

#include "application/Window.h"
#include "runtimehost/AppDelegateBase.h"
#include "runtimehost/FactoryDelegateBase.h"
#include "runtimehost/RuntimeFactoryBase.h"

#include <functional>
#include <memory>

namespace plovex {

// The application delegate: at launch it creates the runtime host delegate,
// the runtime factory and the window, starts the JavaScript module "main" in
// the window and then tells the subscribers. URLs go to the subscribers first
// and to the linking manager only when none takes them; user activities go to
// the linking manager and then always to the subscribers.
class AppDelegate : public platform::runtimehost::AppDelegateBase {
public:
    using Window = platform::application::Window;
    using FactoryDelegate = platform::runtimehost::FactoryDelegateBase;
    using RuntimeFactory = platform::runtimehost::RuntimeFactoryBase;

    AppDelegate() = default;
    ~AppDelegate() override;

    virtual std::shared_ptr<Window> window() const;
    virtual void setWindow(std::shared_ptr<Window> window);
    virtual void modifyWindow(const std::function<void(std::shared_ptr<Window>&)>& modify);
    virtual std::shared_ptr<FactoryDelegate> factoryDelegate() const;
    virtual void setFactoryDelegate(std::shared_ptr<FactoryDelegate> delegate);
    virtual void modifyFactoryDelegate(const std::function<void(std::shared_ptr<FactoryDelegate>&)>& modify);
    virtual std::shared_ptr<RuntimeFactory> runtimeFactory() const;
    virtual void setRuntimeFactory(std::shared_ptr<RuntimeFactory> factory);
    virtual void modifyRuntimeFactory(const std::function<void(std::shared_ptr<RuntimeFactory>&)>& modify);

    bool didFinishLaunching(Application& app,
                            const std::optional<platform::application::LaunchOptions>& options) override;

    bool applicationOpenURLOptions(Application& app, const platform::foundation::URL& url,
                                   const std::optional<Dictionary>& options) override;
    bool openURL(Application& app, const platform::foundation::URL& url,
                 const platform::application::OpenURLOptions& options) override;

    bool applicationContinueUserActivity(Application& app,
                                         const std::shared_ptr<platform::application::UserActivity>& activity,
                                         platform::application::RestorationHandler handler) override;
    bool continueUserActivity(Application& app, const std::shared_ptr<platform::application::UserActivity>& activity,
                              platform::runtimehost::RestorationCallable handler) override;

private:
    std::shared_ptr<Window> window_;
    std::shared_ptr<FactoryDelegate> factoryDelegate_;
    std::shared_ptr<RuntimeFactory> runtimeFactory_;
};

} // namespace plovex
