#pragma once

#include "application/ApplicationDelegate.h"
#include "application/Object.h"

#include <memory>

namespace platform::application {

enum class ApplicationState { inactive, active, background };

// The application object handed to every delegate callback. The application
// loop makes one and holds its delegate strongly while it runs.
class Application : public Object {
public:
    Application() = default;

    // The application of the running loop; nullptr outside it. Main thread only.
    static std::shared_ptr<Application> shared();
    static void setShared(std::shared_ptr<Application> application);

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    ApplicationState applicationState() const { return state_; }
    void setApplicationState(ApplicationState state) { state_ = state; }

private:
    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::inactive;
};

} // namespace platform::application
