#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::modulehost {

class HostContext;
class Module;

// A native module class: its runtime class name and how to create a module
// with a host context.
struct ModuleClass {
    std::string className;
    std::function<std::shared_ptr<Module>(std::shared_ptr<HostContext>)> create;
};

// An entry of a module list: a class and an optional name to register under.
struct ModuleEntry {
    ModuleClass moduleClass;
    std::optional<std::string> name;
};

// The class of module type M, created as std::make_shared<M>(context).
template <class M>
ModuleClass moduleClassOf(std::string className)
{
    return ModuleClass{std::move(className), [](std::shared_ptr<HostContext> context) -> std::shared_ptr<Module> {
                           return std::make_shared<M>(std::move(context));
                       }};
}

} // namespace platform::modulehost
