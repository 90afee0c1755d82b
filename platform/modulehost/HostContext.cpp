/*
 * Runs one host context. It creates and registers modules by name, looks them up, and passes
 * events from modules to an emitter that can be swapped from any thread.
 */
#include "modulehost/HostContext.h"

#include <stdexcept>
#include <utility>

#include "modulehost/Module.h"

namespace platform::modulehost {

std::shared_ptr<HostContext> HostContext::create(HostConfiguration configuration)
{
    // The constructor is private, so std::make_shared cannot reach it, and the object is built
    // with new instead.
    return std::shared_ptr<HostContext>(new HostContext(std::move(configuration)));
}

void HostContext::registerModules(const std::vector<ModuleEntry>& entries)
{
    for (const auto& entry : entries) {
        std::shared_ptr<Module> module;
        // shared_from_this() needs the context to be owned by a shared_ptr already, which create()
        // guarantees. An entry without a create function leads to the throw below.
        if (entry.moduleClass.create) module = entry.moduleClass.create(shared_from_this());
        if (!module) {
            throw std::invalid_argument("Module class '" + entry.moduleClass.className + "' created no module");
        }
        ModuleDefinition definition = module->moduleDefinition();
        // Precedence: an explicit entry name, then a non-empty definition name, then the class
        // name.
        std::string name = entry.name                   ? *entry.name
                           : !definition.name().empty() ? definition.name()
                                                        : entry.moduleClass.className;
        RegisteredModule registered{std::move(name), std::move(module), std::move(definition)};
        bool replaced = false;
        for (auto& existing : modules_) {
            // The later module replaces the earlier one in its existing slot, so registration
            // order is kept.
            if (existing.name == registered.name) {
                existing = std::move(registered);
                replaced = true;
                break;
            }
        }
        if (!replaced) modules_.push_back(std::move(registered));
    }
}

const RegisteredModule* HostContext::module(std::string_view name) const
{
    for (const auto& registered : modules_) {
        if (registered.name == name) return &registered;
    }
    return nullptr;
}

void HostContext::setEventEmitter(EventEmitter emitter)
{
    // An empty function is stored as nullptr, so emitEvent() reports false instead of calling it.
    auto shared = emitter ? std::make_shared<const EventEmitter>(std::move(emitter)) : nullptr;
    std::lock_guard lock(emitterMutex_);
    emitter_ = std::move(shared);
}

bool HostContext::emitEvent(const std::string& eventName, const NativeValue& payload) const
{
    std::shared_ptr<const EventEmitter> emitter;
    {
        std::lock_guard lock(emitterMutex_);
        // Only the pointer is copied under the lock. The emitter runs unlocked, so it can call
        // setEventEmitter() without deadlock, and a replacement does not destroy the copy still in
        // use.
        emitter = emitter_;
    }
    return emitter && (*emitter)(eventName, payload);
}

} // namespace platform::modulehost
