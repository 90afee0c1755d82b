/*
 * Builds a module definition by passing each part through add(), so the constructor and later
 * add() calls share the same replace-in-place rules; function lookups scan the list by name.
 */
#include "modulehost/ModuleDefinition.h"

#include <utility>

namespace platform::modulehost {

ModuleDefinition::ModuleDefinition(std::vector<ModuleDefinitionPart> parts)
{
    for (auto& part : parts) add(std::move(part));
}

void ModuleDefinition::add(ModuleDefinitionPart part)
{
    if (auto* name = std::get_if<ModuleNameDefinition>(&part)) {
        name_ = std::move(name->name);
        return;
    }
    // Any part that is not a name must be an async function, since the variant holds only these
    // two kinds.
    auto& function = std::get<AsyncFunctionDefinition>(part);
    for (auto& existing : asyncFunctions_) {
        if (existing.name() == function.name()) {
            existing = std::move(function);
            return;
        }
    }
    asyncFunctions_.push_back(std::move(function));
}

const AsyncFunctionDefinition* ModuleDefinition::asyncFunction(std::string_view name) const
{
    for (const auto& function : asyncFunctions_) {
        if (function.name() == name) return &function;
    }
    return nullptr;
}

} // namespace platform::modulehost
