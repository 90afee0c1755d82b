/*
 * Fills the shared subscriber registry from the module list provider: the host's subscriber goes
 * ahead of the application's, and runtime handlers are sorted so that packages the host ranks
 * higher register first.
 */
#include "runtimehost/ProviderLoader.h"

#include "runtimehost/HostSubscriber.h"
#include "runtimehost/ProviderLookup.h"
#include "runtimehost/SubscriberRegistry.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform::runtimehost {
namespace {

// Handlers that decide the root view controller's behaviour for the whole
// screen come first.
constexpr std::array<std::pair<std::string_view, int>, 1> knownPrecedences{{
    {"screen-orientation", 10},
}};

} // namespace

// Linear scan of the fixed table; for example "screen-orientation" gives 10 and any other name
// gives 0.
int handlerPrecedence(std::string_view packageName)
{
    for (const auto& [name, precedence] : knownPrecedences) {
        if (name == packageName) return precedence;
    }
    return 0;
}

std::vector<HandlerEntry> orderedByPrecedence(std::vector<HandlerEntry> entries)
{
    // A stable sort with strict greater-than keeps equal precedences in their given order:
    // packages a, screen-orientation, b become screen-orientation, a, b.
    std::stable_sort(entries.begin(), entries.end(), [](const HandlerEntry& a, const HandlerEntry& b) {
        return handlerPrecedence(a.packageName) > handlerPrecedence(b.packageName);
    });
    return entries;
}

void loadProviders()
{
    auto& registry = SubscriberRegistry::shared();
    auto provider = lookUpModuleListProvider();
    registry.addSubscriber(std::make_shared<HostSubscriber>());
    for (const auto& subscriberClass : provider->appDelegateSubscriberClasses()) {
        if (subscriberClass.create) registry.addSubscriber(subscriberClass.create());
    }
    for (const auto& entry : orderedByPrecedence(provider->runtimeDelegateHandlerClasses())) {
        if (entry.create) registry.addHandler(entry.create());
    }
}

} // namespace platform::runtimehost
