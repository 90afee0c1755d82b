#pragma once

#include "jsruntime/JsRuntime.h"
#include "runtimehost/FactoryDelegateBase.h"
#include "runtimehost/RuntimeFactoryBase.h"

#include <memory>
#include <vector>

namespace platform::runtimehost {

// Starts a JavaScript runtime per module: registers the host context's
// modules when the runtime initialises, builds the root view in the window,
// loads the bundle its delegate names and runs the module with the launch
// options. The delegate is held weakly.
//
// A missing bundle, or one that cannot be read or throws while loading, is
// reported on standard error and ends the application loop with status 1.
class RuntimeFactory : public RuntimeFactoryBase {
public:
    explicit RuntimeFactory(const std::shared_ptr<FactoryDelegateBase>& delegate);
    ~RuntimeFactory() override;

    void startRuntime(const std::string& moduleName, const std::shared_ptr<application::Window>& window,
                      const std::optional<modulehost::Dictionary>& launchOptions) override;

    std::shared_ptr<FactoryDelegateBase> delegate() const { return delegate_.lock(); }
    // The bundle query through the delegate; nothing once the delegate is gone.
    std::optional<foundation::URL> bundleURL() const;

    // Runtimes started so far, in start order.
    const std::vector<std::shared_ptr<jsruntime::JsRuntime>>& runtimes() const { return runtimes_; }

private:
    class Activity;

    std::shared_ptr<jsruntime::JsRuntime> makeRuntime();
    void buildRootView(const std::shared_ptr<application::Window>& window, const std::string& moduleName);
    bool loadBundle(jsruntime::JsRuntime& runtime);

    std::weak_ptr<FactoryDelegateBase> delegate_;
    std::vector<std::shared_ptr<jsruntime::JsRuntime>> runtimes_;
    std::vector<std::shared_ptr<Activity>> activities_;
};

} // namespace platform::runtimehost
