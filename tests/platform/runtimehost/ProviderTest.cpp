/*
 * Tests how a module list provider class is found by name in the shared ClassRegistry, how its
 * subscribers and handlers are loaded into the SubscriberRegistry, how a host context is built
 * from it, and how code-signing entitlements are decoded from JSON. The fixture classes are
 * registered under candidate names through Registrations, which unregisters them when the test's
 * scope ends, so later tests see the registry as it was. Tests that load subscribers clear the
 * process-wide SubscriberRegistry before and after, because it outlives each test.
 */
#include "FakeSubscriber.h"

#include "application/ClassRegistry.h"
#include "foundation/Bundle.h"
#include "modulehost/Module.h"
#include "runtimehost/HostContextCreation.h"
#include "runtimehost/HostSubscriber.h"
#include "runtimehost/ProviderLoader.h"
#include "runtimehost/ProviderLookup.h"
#include "runtimehost/SubscriberRegistry.h"

#include <gtest/gtest.h>

namespace platform::runtimehost {
namespace {

using application::ClassRegistry;

// A module whose definition names it "Tiny"; TestProvider lists it twice so the host context test
// can check both the defined name and an override.
class TinyModule : public modulehost::Module {
public:
    explicit TinyModule(std::shared_ptr<modulehost::HostContext> context) : Module(context) {}
    modulehost::ModuleDefinition moduleDefinition() const override { return {modulehost::Name("Tiny")}; }
};

class FirstSubscriber : public AppDelegateSubscriber {};
class SecondSubscriber : public AppDelegateSubscriber {};
class PlainHandler : public RuntimeDelegateHandler {};
class OrientationHandler : public RuntimeDelegateHandler {};

// Gives known contents for every list: two entries of one module class, the second with an
// override name; two subscribers in a fixed order; two handlers with the screen-orientation one
// listed second, so the loader test can show it being moved ahead; and entitlements with one app
// group.
class TestProvider : public ModuleListProviderBase {
public:
    std::vector<modulehost::ModuleEntry> nativeModuleClasses() const override
    {
        // nullopt keeps the name from moduleDefinition, while a string replaces it, which is why
        // the context test expects "Tiny" then "Renamed".
        return {{modulehost::moduleClassOf<TinyModule>("TinyModule"), std::nullopt},
                {modulehost::moduleClassOf<TinyModule>("TinyModule"), "Renamed"}};
    }
    std::vector<SubscriberClass> appDelegateSubscriberClasses() const override
    {
        return {subscriberClassOf<FirstSubscriber>("FirstSubscriber"),
                subscriberClassOf<SecondSubscriber>("SecondSubscriber")};
    }
    std::vector<HandlerEntry> runtimeDelegateHandlerClasses() const override
    {
        return {handlerEntryOf<PlainHandler>("some-package", "PlainHandler"),
                handlerEntryOf<OrientationHandler>("screen-orientation", "OrientationHandler")};
    }
    CodeSigningEntitlements signingEntitlements() const override
    {
        return decodeEntitlements(R"({"appGroups": ["group.example"]})");
    }
};

// Adds nothing, so a lookup that returns it instead of TestProvider shows that the wrong candidate
// name won.
class OtherProvider : public ModuleListProviderBase {};
// Derives from Object but not from the provider base, and counts its constructions so tests can
// check that lookup rejects it by type without ever making one.
class NotAProvider : public application::Object {
public:
    NotAProvider() { ++constructed; }
    // Shared by every test in the process, so it stays 0 only as long as no test constructs a
    // NotAProvider.
    static inline int constructed = 0;
};

// Registers classes for one test and removes them afterwards.
class Registrations {
public:
    template <class T>
    void add(const std::string& name)
    {
        // ASSERT_TRUE in a void function returns only from add, so a failed registration is not
        // recorded and the destructor never unregisters a name this object did not register.
        ASSERT_TRUE(ClassRegistry::shared().registerClass<T>(name));
        names_.push_back(name);
    }
    // Runs on every exit from the test's scope, including a failed ASSERT, so registrations never
    // leak into later tests.
    ~Registrations()
    {
        for (const auto& name : names_) ClassRegistry::shared().unregisterClass(name);
    }

private:
    std::vector<std::string> names_;
};

// Relies on nothing being registered under the default name: the fallback is exactly the base
// type, every list is empty and there are no app groups.
TEST(ProviderLookupTest, FallsBackToThePlainBaseWhenNothingIsRegistered)
{
    auto provider = lookUpModuleListProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(typeid(*provider), typeid(ModuleListProviderBase));
    EXPECT_TRUE(provider->nativeModuleClasses().empty());
    EXPECT_TRUE(provider->appDelegateSubscriberClasses().empty());
    EXPECT_TRUE(provider->runtimeDelegateHandlerClasses().empty());
    EXPECT_FALSE(provider->signingEntitlements().appGroups);
}

TEST(ProviderLookupTest, FindsThePlainName)
{
    Registrations registrations;
    registrations.add<TestProvider>("ModuleListProvider");
    auto provider = lookUpModuleListProvider();
    EXPECT_NE(std::dynamic_pointer_cast<TestProvider>(provider), nullptr);
    // Compares pointers, so a second lookup must construct a separate instance rather than hand
    // back a cached one.
    EXPECT_NE(lookUpModuleListProvider(), provider) << "every lookup creates a new provider";
}

TEST(ProviderLookupTest, TheBundleQualifiedNameComesFirst)
{
    // With both candidates registered, the name qualified by the main bundle's name,
    // "<bundleName>.Provider", is preferred over the plain name passed in.
    Registrations registrations;
    registrations.add<OtherProvider>("Provider");
    registrations.add<TestProvider>(foundation::Bundle::mainBundle()->bundleName() + ".Provider");
    EXPECT_NE(std::dynamic_pointer_cast<TestProvider>(lookUpModuleListProvider("Provider")), nullptr);
}

TEST(ProviderLookupTest, ClassesThatAreNoProvidersOrOtherNamesAreNeitherUsedNorCreated)
{
    // The default name holds a class that is not a provider and the real provider sits under a
    // name lookup never tries, so the result is the base fallback and NotAProvider's constructor
    // never runs.
    Registrations registrations;
    registrations.add<NotAProvider>("ModuleListProvider");
    registrations.add<TestProvider>("SomeOtherName");
    auto provider = lookUpModuleListProvider();
    EXPECT_EQ(typeid(*provider), typeid(ModuleListProviderBase));
    EXPECT_EQ(NotAProvider::constructed, 0);
}

TEST(ProviderLookupTest, AClassThatIsNoProviderIsPassedOverForALaterCandidate)
{
    // The preferred qualified name holds a non-provider; lookup skips it and goes on to the plain
    // name.
    Registrations registrations;
    registrations.add<NotAProvider>(foundation::Bundle::mainBundle()->bundleName() + ".Provider");
    registrations.add<TestProvider>("Provider");
    EXPECT_NE(std::dynamic_pointer_cast<TestProvider>(lookUpModuleListProvider("Provider")), nullptr);
    EXPECT_EQ(NotAProvider::constructed, 0);
}

TEST(ProviderLoaderTest, HostSubscriberFirstThenTheListThenHandlersByPrecedence)
{
    // The loader puts HostSubscriber ahead of the provider's subscribers, which keep their list
    // order, and moves the screen-orientation handler ahead of the other although it is listed
    // second.
    Registrations registrations;
    registrations.add<TestProvider>("ModuleListProvider");
    // Cleared before loading because the registry is process-wide and may hold entries from
    // earlier tests, and cleared again at the end for later ones.
    SubscriberRegistry::shared().clear();
    loadProviders();
    const auto subscribers = SubscriberRegistry::shared().subscribers();
    ASSERT_EQ(subscribers.size(), 3u);
    EXPECT_EQ(typeid(*subscribers[0]), typeid(HostSubscriber));
    EXPECT_EQ(typeid(*subscribers[1]), typeid(FirstSubscriber));
    EXPECT_EQ(typeid(*subscribers[2]), typeid(SecondSubscriber));
    const auto handlers = SubscriberRegistry::shared().handlers();
    ASSERT_EQ(handlers.size(), 2u);
    EXPECT_EQ(typeid(*handlers[0]), typeid(OrientationHandler));
    EXPECT_EQ(typeid(*handlers[1]), typeid(PlainHandler));
    SubscriberRegistry::shared().clear();
}

TEST(ProviderLoaderTest, EqualPrecedenceKeepsListOrder)
{
    // Only the screen-orientation package is moved forward; "b" and "a" keep their list order
    // although "a" sorts first, so the ordering is stable and not by name.
    const auto ordered = orderedByPrecedence({handlerEntryOf<PlainHandler>("b", "B"),
                                              handlerEntryOf<PlainHandler>("screen-orientation", "S"),
                                              handlerEntryOf<PlainHandler>("a", "A")});
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].className, "S");
    EXPECT_EQ(ordered[1].className, "B");
    EXPECT_EQ(ordered[2].className, "A");
}

TEST(HostContextCreationTest, ReadsEntitlementsThenRegistersTheModules)
{
    Registrations registrations;
    registrations.add<TestProvider>("ModuleListProvider");
    // The context takes the provider's entitlements and copies them into its configuration; one
    // group is declared, yet no container is found for it, so appGroupContainers stays empty.
    const auto context = createHostContext();
    ASSERT_TRUE(context->entitlements().appGroups);
    EXPECT_EQ(*context->entitlements().appGroups, (std::vector<std::string>{"group.example"}));
    EXPECT_EQ(context->configuration().entitlements, context->entitlements());
    EXPECT_TRUE(context->configuration().appGroupContainers.empty()) << "no app group has a container here";
    ASSERT_EQ(context->modules().size(), 2u);
    EXPECT_EQ(context->modules()[0].name, "Tiny");
    EXPECT_EQ(context->modules()[1].name, "Renamed");
}

TEST(HostContextCreationTest, WithoutAProviderThereAreNoModules)
{
    // Without Registrations the lookup falls back to the base provider, which lists no modules and
    // no entitlements.
    const auto context = createHostContext();
    EXPECT_TRUE(context->modules().empty());
    EXPECT_FALSE(context->entitlements().appGroups);
}

// One decoding case: the JSON input, the expected appGroups, and whether an error report on stderr
// is expected.
struct EntitlementsCase {
    const char* json;
    std::optional<std::vector<std::string>> appGroups;
    bool reported;
};

TEST(CodeSigningEntitlementsTest, DecodesAppGroupsAndReportsWhatItCannotDecode)
{
    // A missing or null key gives nullopt silently; an empty array stays an empty vector, distinct
    // from nullopt; unknown keys are ignored; malformed JSON, a non-object top level or wrongly
    // typed values give nullopt and a report.
    const EntitlementsCase cases[] = {
        {"{}", std::nullopt, false},
        {R"({"appGroups": null})", std::nullopt, false},
        {R"({"appGroups": []})", std::vector<std::string>{}, false},
        {R"({"appGroups": ["a", "b"], "other": 1})", std::vector<std::string>{"a", "b"}, false},
        {"", std::nullopt, true},
        {"{", std::nullopt, true},
        {"[]", std::nullopt, true},
        {"\"text\"", std::nullopt, true},
        {R"({"appGroups": 3})", std::nullopt, true},
        {R"({"appGroups": [1]})", std::nullopt, true},
        {"{\"appGroups\": [\"\xff\"]}", std::nullopt, true},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const auto entitlements = decodeEntitlements(c.json);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(entitlements.appGroups, c.appGroups) << c.json;
        EXPECT_EQ(err.find("cannot decode the code-signing entitlements") != std::string::npos, c.reported)
            << c.json << ": " << err;
    }
}

} // namespace
} // namespace platform::runtimehost
