/*
 * Resolves the module list provider class by name through the runtime class registry, trying
 * bundle-qualified spellings first. It falls back to a plain base provider, so callers always
 * receive an object.
 */
#include "runtimehost/ProviderLookup.h"

#include "application/ClassRegistry.h"
#include "foundation/Bundle.h"

#include <string>
#include <vector>

namespace platform::runtimehost {
namespace {

std::vector<std::string> candidateNames(std::string_view className)
{
    const std::string plain(className);
    std::vector<std::string> names;
    const auto main = foundation::Bundle::mainBundle();
    // An unnamed main bundle contributes no qualified name; for bundle App and class
    // ModuleListProvider the first candidate is App.ModuleListProvider.
    if (!main->bundleName().empty()) names.push_back(main->bundleName() + "." + plain);
    names.push_back(plain);
    for (const auto& framework : foundation::Bundle::allFrameworks()) {
        if (framework && !framework->bundleName().empty()) names.push_back(framework->bundleName() + "." + plain);
    }
    return names;
}

} // namespace

std::shared_ptr<ModuleListProviderBase> lookUpModuleListProvider(std::string_view className)
{
    auto& registry = application::ClassRegistry::shared();
    for (const auto& name : candidateNames(className)) {
        auto info = registry.classFromString(name);
        // Unknown names, unrelated classes and created objects that fail the cast all move on to
        // the next candidate.
        if (!info || !info->isSubclassOf<ModuleListProviderBase>()) continue;
        if (auto provider = std::dynamic_pointer_cast<ModuleListProviderBase>(info->create())) return provider;
    }
    return std::make_shared<ModuleListProviderBase>();
}

} // namespace platform::runtimehost
