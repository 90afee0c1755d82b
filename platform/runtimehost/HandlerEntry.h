#pragma once

#include "runtimehost/RuntimeDelegateHandler.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::runtimehost {

// A runtime-delegate handler class together with the package providing it.
struct HandlerEntry {
    std::string packageName;
    std::string className;
    std::function<std::shared_ptr<RuntimeDelegateHandler>()> create;
};

template <class H>
HandlerEntry handlerEntryOf(std::string packageName, std::string className)
{
    return HandlerEntry{std::move(packageName), std::move(className), [] { return std::make_shared<H>(); }};
}

} // namespace platform::runtimehost
