#pragma once

namespace platform::application {

// Something that keeps the application loop alive while it has work to do
// (for example a JavaScript runtime with timers or unsettled calls).
class PendingWorkSource {
public:
    virtual ~PendingWorkSource() = default;
    // Called on the main thread; must be safe against concurrent progress.
    virtual bool hasPendingWork() const = 0;
};

} // namespace platform::application
