/*
 * Subscribes only to background URL session events and completes each one as soon as it arrives.
 */
#include "readymade/BackgroundTransferSubscriber.h"

namespace platform::readymade {

BackgroundTransferSubscriber::BackgroundTransferSubscriber()
    : AppDelegateSubscriber({runtimehost::AppDelegateCallback::handleEventsForBackgroundURLSession})
{
}

void BackgroundTransferSubscriber::handleEventsForBackgroundURLSession(Application&, const std::string&,
                                                                       application::CompletionHandler handler)
{
    // The identifier is ignored; the handler, when set, is called at once, so the system is not
    // left waiting.
    if (handler) handler();
}

} // namespace platform::readymade
