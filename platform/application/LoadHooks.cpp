/*
 * Collects hooks registered at load time and runs them in ascending order when asked.
 */
#include "application/LoadHooks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform::application {
namespace {

struct Hook {
    int order;
    std::function<void()> run;
};

std::vector<Hook>& pendingHooks()
{
    static std::vector<Hook> hooks;
    return hooks;
}

} // namespace

void registerLoadHook(int order, std::function<void()> hook)
{
    if (hook) pendingHooks().push_back({order, std::move(hook)});
}

void runLoadHooks()
{
    // Taking the list empties it, so a hook registered while these run waits for a later call;
    // stable_sort keeps registration order among hooks with equal order.
    std::vector<Hook> hooks = std::exchange(pendingHooks(), {});
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) { return a.order < b.order; });
    for (auto& hook : hooks) hook.run();
}

} // namespace platform::application
