#pragma once

#include "runtimehost/AppDelegateSubscriber.h"

namespace platform::readymade {

// Answers the system's wake-ups for background transfers of the file system
// modules. This platform runs no background transfer sessions, so there is
// nothing to reconnect and the system is told at once that handling is done.
class BackgroundTransferSubscriber : public runtimehost::AppDelegateSubscriber {
public:
    BackgroundTransferSubscriber();

    void handleEventsForBackgroundURLSession(Application& app, const std::string& identifier,
                                             application::CompletionHandler handler) override;
};

} // namespace platform::readymade
