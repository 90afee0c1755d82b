/*
 * Checks the table of ready-made modules and the subscribers that stand in for platform services.
 * nameOnlyModules lists rows of class name, role and JavaScript name, and moduleClassFromString
 * looks up a class by name. Each class it finds builds a module whose definition has that
 * JavaScript name and, for the table rows, no functions. One test registers every row in a
 * HostContext and reads the modules back from a script run in JsRuntime.
 */
#include "readymade/ReadyMadeModules.h"
#include "jsruntime/JsRuntime.h"
#include "modulehost/HostContext.h"
#include "readymade/LinkingSubscriber.h"
#include "readymade/UserActivitySubscriber.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace platform::readymade {
namespace {

using modulehost::HostContext;
using modulehost::ModuleEntry;

TEST(ReadyMadeModulesTest, EveryRowIsFoundByItsClassNameAndMakesANameOnlyModule)
{
    const auto context = HostContext::create();
    std::set<std::string_view> classNames;
    // Each row must have a unique class name and a role, resolve to a class with that exact name,
    // and build a module under the context.
    for (const auto& row : nameOnlyModules) {
        EXPECT_TRUE(classNames.insert(row.className).second) << row.className;
        EXPECT_FALSE(row.role.empty()) << row.className;
        const auto moduleClass = moduleClassFromString(row.className);
        ASSERT_TRUE(moduleClass) << row.className;
        EXPECT_EQ(moduleClass->className, row.className);
        const auto module = moduleClass->create(context);
        ASSERT_NE(module, nullptr) << row.className;
        const auto definition = module->moduleDefinition();
        EXPECT_EQ(definition.name(), row.javaScriptName);
        EXPECT_TRUE(definition.asyncFunctions().empty()) << row.className;
    }
    // The set holds one entry per row, so this also fixes the table at 31 rows.
    EXPECT_EQ(classNames.size(), 31u);
}

TEST(ReadyMadeModulesTest, TheModulesWithFunctionsAreFoundTooAndNoOtherName)
{
    // These two classes resolve although they are not in the table, and they do have functions.
    for (const char* name : {"FileSystemModule", "ApplicationInfoModule"}) {
        const auto moduleClass = moduleClassFromString(name);
        ASSERT_TRUE(moduleClass) << name;
        EXPECT_EQ(moduleClass->className, name);
        EXPECT_FALSE(moduleClass->create(HostContext::create())->moduleDefinition().asyncFunctions().empty()) << name;
    }
    // Lookup is exact: no case folding, no trimming, and names of other types do not resolve.
    for (const char* name : {"", "AesCrypto", "aescryptomodule", "AesCryptoModule ", "PlovexVideoModule",
                             "ModuleListProvider", "LinkingSubscriber"})
        EXPECT_FALSE(moduleClassFromString(name)) << '"' << name << '"';
}

TEST(ReadyMadeModulesTest, JavaScriptSeesEveryRowUnderItsNameWithoutFunctions)
{
    std::vector<ModuleEntry> entries;
    std::string expected;
    for (const auto& row : nameOnlyModules) {
        // Dereferenced without a check; the first test already requires every row to resolve.
        entries.push_back(ModuleEntry{*moduleClassFromString(row.className), std::nullopt});
        // Builds the expected list of "Name:0" items, comma-joined in table order, which is the
        // order the script's Object.keys must give back.
        expected += std::string(expected.empty() ? "" : ",") + std::string(row.javaScriptName) + ":0";
    }
    const auto context = HostContext::create();
    context->registerModules(entries);
    jsruntime::JsRuntime runtime;
    runtime.installHostContext(context);
    // The script lists each module name with its count of own keys, so a module with no functions
    // shows ":0".
    const auto result = runtime.evaluateScriptAndWait(
        "Object.keys(host.modules).map((name) => name + ':' + Object.keys(host.modules[name]).length).join()",
        "modules.js");
    // On failure, the runtime's error text is printed.
    ASSERT_TRUE(result.ok()) << *result.error;
    ASSERT_TRUE(result.value.is<std::string>());
    EXPECT_EQ(*result.value.getIf<std::string>(), expected);
}

// The subscribers stand in for modules that this platform provides by name only: they
// take no user activity and restore nothing, so the runtime's linking manager decides.
TEST(ReadyMadeModulesTest, SubscribersTakeNoUserActivityAndRestoreNothing)
{
    application::Application app;
    // A web-browsing activity with a URL, passed to both subscribers.
    const auto activity = std::make_shared<application::UserActivity>(
        application::UserActivity::browsingWebType, foundation::URL::fromString("https://example.com/a"));
    LinkingSubscriber linking;
    UserActivitySubscriber userActivity;
    // Both subscribers are driven through the base interface, as the host would call them.
    for (runtimehost::AppDelegateSubscriber* subscriber :
         std::initializer_list<runtimehost::AppDelegateSubscriber*>{&linking, &userActivity}) {
        std::vector<std::optional<application::RestoringObjects>> restored;
        EXPECT_FALSE(
            subscriber->continueUserActivity(app, activity, [&](auto objects) { restored.push_back(objects); }));
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_FALSE(restored[0].has_value());
        // A null activity and an empty handler are also answered with false.
        EXPECT_FALSE(subscriber->continueUserActivity(app, nullptr, {}));
    }
    // The linking subscriber does not open URLs either.
    EXPECT_FALSE(linking.openURL(app, *foundation::URL::fromString("plovex://open"), {}));
}

} // namespace
} // namespace platform::readymade
