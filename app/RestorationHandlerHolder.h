#pragma once

#include "application/UserActivityRestoring.h"
#include "runtimehost/RestorationCallable.h"

#include <memory>
#include <optional>

namespace plovex {

// Holds the platform's restoration handler for one user-activity callback.
// Shared by everyone who may still call it; the platform's handler is let go
// when the last reference goes.
class RestorationHandlerHolder {
public:
    explicit RestorationHandlerHolder(platform::application::RestorationHandler platformHandler);

    // Converts the objects to the platform's array (nothing to nil) and calls
    // the platform's handler with it.
    void call(const std::optional<platform::application::RestoringObjects>& objects) const;

private:
    platform::application::RestorationHandler platformHandler_;
};

// The operation-form handler that calls the holder's platform handler.
platform::runtimehost::RestorationCallable forwardingHandler(std::shared_ptr<RestorationHandlerHolder> holder);

// The platform-form block handed to the linking manager: it converts the
// array back (nil to nothing) and calls `handler`, of which it keeps a copy.
platform::application::RestorationHandler linkingManagerHandler(platform::runtimehost::RestorationCallable handler);

} // namespace plovex
