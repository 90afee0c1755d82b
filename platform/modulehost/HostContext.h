#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/URL.h"
#include "modulehost/CodeSigningEntitlements.h"
#include "modulehost/ModuleClass.h"
#include "modulehost/ModuleDefinition.h"
#include "modulehost/NativeValue.h"

namespace platform::modulehost {

class Module;

// A module as registered: the name JavaScript sees, the module, and the
// definition it gave once at registration.
struct RegisteredModule {
    std::string name;
    std::shared_ptr<Module> module;
    ModuleDefinition definition;
};

// What a host context is configured with besides its modules.
struct HostConfiguration {
    CodeSigningEntitlements entitlements;
    // The shared container directory of each app group that has one.
    std::vector<foundation::URL> appGroupContainers;
};

// The module host's context for one JavaScript runtime. Owned through a
// shared_ptr (use create()); modules hold it weakly.
// Registration happens on one thread before the context is shared; the event
// emitter may be set and used from any thread.
class HostContext : public std::enable_shared_from_this<HostContext> {
public:
    using EventEmitter = std::function<bool(const std::string& eventName, const NativeValue& payload)>;

    static std::shared_ptr<HostContext> create(HostConfiguration configuration = {});

    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    // Creates each module with this context, asks it once for its definition
    // and registers it under the entry's name, else the definition's name,
    // else the class name. A module registered under a name already taken
    // replaces the earlier one. Throws std::invalid_argument when a class
    // cannot create its module.
    void registerModules(const std::vector<ModuleEntry>& entries);

    const std::vector<RegisteredModule>& modules() const { return modules_; }
    // nullptr when no module has that name.
    const RegisteredModule* module(std::string_view name) const;

    // Kept from creation for the life of the context.
    const HostConfiguration& configuration() const { return configuration_; }
    const CodeSigningEntitlements& entitlements() const { return configuration_.entitlements; }

    void setEventEmitter(EventEmitter emitter);
    // False when no emitter is set or the emitter reports no listener.
    bool emitEvent(const std::string& eventName, const NativeValue& payload) const;

private:
    explicit HostContext(HostConfiguration configuration) : configuration_(std::move(configuration)) {}

    const HostConfiguration configuration_;
    std::vector<RegisteredModule> modules_;
    mutable std::mutex emitterMutex_;
    std::shared_ptr<const EventEmitter> emitter_;
};

} // namespace platform::modulehost
