#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modulehost/AsyncFunctionDefinition.h"

namespace platform::modulehost {

// The module name entry of a definition.
struct ModuleNameDefinition {
    std::string name;
};

// The module name builder: Name("PlovexVideo").
inline ModuleNameDefinition Name(std::string name) { return ModuleNameDefinition{std::move(name)}; }

using ModuleDefinitionPart = std::variant<ModuleNameDefinition, AsyncFunctionDefinition>;

// What a module declares: its JavaScript name and its asynchronous functions.
// Built from parts in order; a later name replaces an earlier one, and a
// later function replaces an earlier one of the same name in its place.
//   ModuleDefinition({Name("PlovexVideo"), AsyncFunction("encode", &encodeClosure)})
class ModuleDefinition {
public:
    ModuleDefinition() = default;
    explicit ModuleDefinition(std::vector<ModuleDefinitionPart> parts);
    ModuleDefinition(std::initializer_list<ModuleDefinitionPart> parts)
        : ModuleDefinition(std::vector<ModuleDefinitionPart>(parts))
    {
    }

    void add(ModuleDefinitionPart part);

    // Empty when the definition has no name entry.
    const std::string& name() const { return name_; }
    const std::vector<AsyncFunctionDefinition>& asyncFunctions() const { return asyncFunctions_; }
    // nullptr when there is none of that name.
    const AsyncFunctionDefinition* asyncFunction(std::string_view name) const;

private:
    std::string name_;
    std::vector<AsyncFunctionDefinition> asyncFunctions_;
};

// The module definition builder from parts.
template <class... Parts>
ModuleDefinition makeModuleDefinition(Parts&&... parts)
{
    return ModuleDefinition(std::vector<ModuleDefinitionPart>{ModuleDefinitionPart(std::forward<Parts>(parts))...});
}

} // namespace platform::modulehost
