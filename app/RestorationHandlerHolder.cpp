/*
 * Bridges restoration handlers between the platform's block form and the runtime host's callable
 * form, in both directions. The holder is shared, so a forwarded callable keeps the platform
 * handler alive until its last copy is dropped.
 */
#include "app/RestorationHandlerHolder.h"

#include "runtimehost/AppDelegateBase.h"

namespace plovex {

using platform::runtimehost::AppDelegateBase;

RestorationHandlerHolder::RestorationHandlerHolder(platform::application::RestorationHandler platformHandler)
    : platformHandler_(std::move(platformHandler))
{
}

void RestorationHandlerHolder::call(const std::optional<platform::application::RestoringObjects>& objects) const
{
    auto array = AppDelegateBase::restoringArrayFrom(objects);
    // Both the optional and the handler inside it are checked, so an absent or empty handler makes
    // the call do nothing.
    if (platformHandler_ && *platformHandler_) (*platformHandler_)(array);
}

platform::runtimehost::RestorationCallable forwardingHandler(std::shared_ptr<RestorationHandlerHolder> holder)
{
    // The lambda owns a holder reference; each copy of the callable extends the holder's life.
    return [holder = std::move(holder)](std::optional<platform::application::RestoringObjects> objects) {
        holder->call(objects);
    };
}

platform::application::RestorationHandler linkingManagerHandler(platform::runtimehost::RestorationCallable handler)
{
    return platform::application::makeRestorationHandler(
        [handler = std::move(handler)](platform::application::RestoringArray array) {
            auto objects = AppDelegateBase::restoringObjectsFrom(array);
            // Calls a copy, so the captured handler itself is never moved from.
            auto context = handler;
            if (context) context(std::move(objects));
        });
}

} // namespace plovex
