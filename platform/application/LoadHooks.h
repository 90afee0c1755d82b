#pragma once

#include <functional>

namespace platform::application {

// Work registered while the program loads (from namespace-scope statics) and
// run once by ApplicationMain before the delegate exists, in ascending order
// and, for equal order, in registration order.
void registerLoadHook(int order, std::function<void()> hook);
void runLoadHooks();

// Orders used by the platform itself.
inline constexpr int loadOrderModuleHost = 0;

// Registers a hook from a namespace-scope static.
class LoadHookRegistrar {
public:
    LoadHookRegistrar(int order, std::function<void()> hook) { registerLoadHook(order, std::move(hook)); }
};

} // namespace platform::application
