/*
 * Tests the process-wide ClassRegistry, which maps a name to class info that can create fresh
 * instances and answer subclass queries. It also tests the load-hook list, which runs registered
 * callbacks by priority. The registry is shared by every test in the process, so each test that
 * registers a class unregisters it again. The class named by the file-scope ClassRegistrar is
 * registered during static initialization, before any test runs.
 */
#include "application/ClassRegistry.h"
#include "application/LoadHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::application {
namespace {

class Registered : public Object {};
class Unregistered : public Object {};
class Other : public Object {};

class Base : public Object {};
class Middle : public Base {};
class Derived : public Middle {
public:
    // Counts constructions so the subclass test can show that isSubclassOf answers from
    // registration data without ever creating an instance.
    Derived() { ++constructed; }
    static inline int constructed = 0;
};
class Sibling : public Base {};

const ClassRegistrar<Registered> registrar("RegisteredAtLoad");

TEST(ClassRegistryTest, ClassesRegisteredAtLoadAreFoundByName)
{
    auto info = ClassRegistry::shared().classFromString("RegisteredAtLoad");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "RegisteredAtLoad");
    auto object = info->create();
    EXPECT_NE(std::dynamic_pointer_cast<Registered>(object), nullptr);
    // create makes a new object on each call rather than handing back a shared one.
    EXPECT_NE(info->create(), object);
}

TEST(ClassRegistryTest, NameOfAClass)
{
    EXPECT_EQ(stringFromClass<Registered>(), "RegisteredAtLoad");
    // An unregistered type falls back to its typeid name, which differs between compilers. That is
    // why the expected value comes from typeid instead of a fixed string.
    EXPECT_EQ(stringFromClass<Unregistered>(), typeid(Unregistered).name());
    EXPECT_FALSE(ClassRegistry::shared().nameOfClass(typeid(Unregistered)));
}

TEST(ClassRegistryTest, TellsAClassesBasesWithoutCreatingIt)
{
    auto& registry = ClassRegistry::shared();
    ASSERT_TRUE(registry.registerClass<Derived>("Derived"));
    const auto info = registry.classFromString("Derived");
    // Unregistering right away keeps the shared registry clean for later tests, and the info
    // obtained beforehand stays usable.
    registry.unregisterClass("Derived");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isSubclassOf<Derived>());
    EXPECT_TRUE(info->isSubclassOf<Middle>());
    EXPECT_TRUE(info->isSubclassOf<Base>());
    EXPECT_TRUE(info->isSubclassOf<Object>());
    EXPECT_FALSE(info->isSubclassOf<Sibling>());
    EXPECT_FALSE(info->isSubclassOf<Other>());
    EXPECT_EQ(Derived::constructed, 0);
}

TEST(ClassRegistryTest, UnknownNamesFindNothing)
{
    for (const char* name : {"", "registeredAtLoad", "RegisteredAtLoad ", "Plovex.RegisteredAtLoad"})
        EXPECT_FALSE(ClassRegistry::shared().classFromString(name)) << name;
}

TEST(ClassRegistryTest, ANameOrTypeIsRegisteredOnce)
{
    auto& registry = ClassRegistry::shared();
    // Both the name and the type must be new. A taken name, an already registered type and an
    // empty name are each refused.
    EXPECT_FALSE(registry.registerClass<Other>("RegisteredAtLoad"));
    EXPECT_FALSE(registry.registerClass<Registered>("AnotherName"));
    EXPECT_FALSE(registry.registerClass<Other>(""));
    EXPECT_TRUE(registry.registerClass<Other>("Other"));
    EXPECT_EQ(stringFromClass<Other>(), "Other");
    EXPECT_TRUE(registry.unregisterClass("Other"));
    EXPECT_FALSE(registry.classFromString("Other"));
    EXPECT_FALSE(registry.unregisterClass("Other"));
}

TEST(LoadHooksTest, RunOnceInOrderThenRegistrationOrder)
{
    std::vector<int> ran;
    // Hooks run by ascending priority, and hooks with equal priority run in registration order, so
    // 10 comes before 20 and 21. The null callback adds nothing to the run.
    registerLoadHook(2, [&] { ran.push_back(20); });
    registerLoadHook(1, [&] { ran.push_back(10); });
    registerLoadHook(2, [&] { ran.push_back(21); });
    registerLoadHook(0, nullptr);
    runLoadHooks();
    EXPECT_EQ(ran, (std::vector<int>{10, 20, 21}));
    // A second run does nothing, so each hook runs at most once.
    runLoadHooks();
    EXPECT_EQ(ran.size(), 3u);
}

} // namespace
} // namespace platform::application
