/*
 * Keeps two maps in step under one mutex. byName_ owns each ClassInfo and byType_ maps a type back
 * to its name, so each name and each type is registered once.
 */
#include "application/ClassRegistry.h"

namespace platform::application {

ClassRegistry& ClassRegistry::shared()
{
    static ClassRegistry registry;
    return registry;
}

bool ClassRegistry::registerClass(ClassInfo info)
{
    std::lock_guard lock(mutex_);
    // Entries missing a name or either function, or clashing on name or type, are refused before
    // either map changes.
    if (info.name.empty() || !info.create || !info.throwPointer || byName_.contains(info.name) ||
        byType_.contains(info.type))
        return false;
    byType_.emplace(info.type, info.name);
    std::string name = info.name;
    byName_.emplace(std::move(name), std::move(info));
    return true;
}

bool ClassRegistry::unregisterClass(std::string_view name)
{
    std::lock_guard lock(mutex_);
    auto found = byName_.find(name);
    if (found == byName_.end()) return false;
    byType_.erase(found->second.type);
    byName_.erase(found);
    return true;
}

std::optional<ClassInfo> ClassRegistry::classFromString(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    auto found = byName_.find(name);
    if (found == byName_.end()) return std::nullopt;
    // Returns a copy, so the caller can create instances after the lock is released.
    return found->second;
}

std::optional<std::string> ClassRegistry::nameOfClass(std::type_index type) const
{
    std::lock_guard lock(mutex_);
    auto found = byType_.find(type);
    if (found == byType_.end()) return std::nullopt;
    return found->second;
}

} // namespace platform::application
