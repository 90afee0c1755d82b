#pragma once

#include "application/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace platform::application {

// A class known to the registry: its runtime class name, how to create an
// instance with its plain initialiser, and how to tell its bases without one.
struct ClassInfo {
    std::string name;
    std::type_index type;
    std::function<std::shared_ptr<Object>()> create;
    // Throws a null pointer to the class (see isSubclassOf).
    std::function<void()> throwPointer;

    // Whether the class is Base or derives from it publicly and unambiguously;
    // no instance is created.
    template <class Base>
    bool isSubclassOf() const
    {
        try {
            throwPointer();
        } catch (const Base*) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// Classes registered under runtime class names, normally while the program
// loads (see ClassRegistrar).
class ClassRegistry {
public:
    static ClassRegistry& shared();

    // False, and nothing changes, when the name or the type is already taken
    // or the name is empty.
    template <class T>
    bool registerClass(std::string name)
    {
        return registerClass(ClassInfo{std::move(name), typeid(T),
                                       []() -> std::shared_ptr<Object> { return std::make_shared<T>(); },
                                       [] { throw static_cast<const T*>(nullptr); }});
    }
    bool registerClass(ClassInfo info);
    bool unregisterClass(std::string_view name);

    std::optional<ClassInfo> classFromString(std::string_view name) const;
    std::optional<std::string> nameOfClass(std::type_index type) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, ClassInfo, std::less<>> byName_;
    std::map<std::type_index, std::string> byType_;
};

// The runtime class name of T; the C++ type name when T is not registered.
template <class T>
std::string stringFromClass()
{
    if (auto name = ClassRegistry::shared().nameOfClass(typeid(T))) return *name;
    return typeid(T).name();
}

// Registers T under `name` when constructed; meant for namespace-scope
// statics so that registration happens while the program loads.
template <class T>
class ClassRegistrar {
public:
    explicit ClassRegistrar(std::string name) { ClassRegistry::shared().registerClass<T>(std::move(name)); }
};

} // namespace platform::application
