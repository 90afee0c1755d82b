/*
 * Exercises HostContext registration and the link from a Module back to its context.
 * registerModules takes entries of a module class and an optional name. Each entry is instantiated
 * with the context, its definition is read, and the module is stored under the entry name, else
 * the definition's name, else the class name. A later module of the same name replaces the earlier
 * one, and modules keep only a weak link to the context, sending events through the emitter it
 * holds.
 */
#include "modulehost/HostContext.h"

#include <gtest/gtest.h>

#include "modulehost/AsyncFunction.h"
#include "modulehost/Module.h"

namespace platform::modulehost {
namespace {

// Counts moduleDefinition calls on EchoModule, so a test can see how often registration asks for
// it. It is reset at the start of the test that reads it.
int definitionsAsked = 0;

class EchoModule : public Module {
public:
    using Module::Module;
    ModuleDefinition moduleDefinition() const override
    {
        ++definitionsAsked;
        return ModuleDefinition({Name("Echo"), AsyncFunction("echo", [](std::string s) { return s; })});
    }
};

// Its empty definition has no name, so registration falls back to the class name.
class NamelessModule : public Module {
public:
    using Module::Module;
    ModuleDefinition moduleDefinition() const override { return {}; }
};

TEST(HostContext, RegistersUnderEntryNameDefinitionNameOrClassName)
{
    definitionsAsked = 0;
    auto context = HostContext::create();
    context->registerModules({
        {moduleClassOf<EchoModule>("EchoModule"), std::nullopt},
        {moduleClassOf<EchoModule>("EchoModule"), std::string("Renamed")},
        {moduleClassOf<NamelessModule>("NamelessModule"), std::nullopt},
    });
    ASSERT_EQ(context->modules().size(), 3u);
    EXPECT_EQ(context->modules()[0].name, "Echo");
    EXPECT_EQ(context->modules()[1].name, "Renamed");
    EXPECT_EQ(context->modules()[2].name, "NamelessModule");
    // Two, one per EchoModule entry: the renamed entry still reads its definition once, and the
    // lookups after registration do not ask again.
    EXPECT_EQ(definitionsAsked, 2);
    ASSERT_NE(context->module("Echo"), nullptr);
    EXPECT_NE(context->module("Echo")->definition.asyncFunction("echo"), nullptr);
    EXPECT_EQ(context->module("Missing"), nullptr);
    // The stored module was created with this context and points back to it.
    EXPECT_EQ(context->module("Echo")->module->hostContext(), context);
}

TEST(HostContext, ALaterModuleOfTheSameNameReplacesTheEarlier)
{
    auto context = HostContext::create();
    context->registerModules({{moduleClassOf<EchoModule>("A"), std::nullopt}});
    auto first = context->module("Echo")->module;
    // The class names differ, but both definitions are named "Echo", so the second entry replaces
    // the first instead of adding one.
    context->registerModules({{moduleClassOf<EchoModule>("B"), std::nullopt}});
    ASSERT_EQ(context->modules().size(), 1u);
    EXPECT_NE(context->module("Echo")->module, first);
}

TEST(HostContext, RefusesAClassThatCreatesNothing)
{
    auto context = HostContext::create();
    // A missing factory and a factory that returns null are both refused with
    // std::invalid_argument.
    EXPECT_THROW(context->registerModules({{ModuleClass{"Broken", nullptr}, std::nullopt}}), std::invalid_argument);
    EXPECT_THROW(context->registerModules({{ModuleClass{"Null", [](auto) { return nullptr; }}, std::nullopt}}),
                 std::invalid_argument);
}

TEST(Module, HoldsItsContextWeakly)
{
    auto context = HostContext::create();
    auto module = std::make_shared<EchoModule>(context);
    EXPECT_EQ(module->hostContext(), context);
    std::weak_ptr<HostContext> watch = context;
    // Dropping the last shared pointer frees the context, which shows the module holds no owning
    // reference.
    context.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(module->hostContext(), nullptr);
    // With the context gone there is nothing to emit through, so the send reports false.
    EXPECT_FALSE(module->sendEvent("gone"));
    EXPECT_EQ(module->moduleDefinition().name(), "Echo");
}

TEST(Module, SendsEventsThroughTheContext)
{
    auto context = HostContext::create();
    EchoModule module(context);
    // No emitter is set yet, so the send fails.
    EXPECT_FALSE(module.sendEvent("progress", 1));
    std::vector<std::pair<std::string, NativeValue>> seen;
    // sendEvent returns the emitter's bool result.
    context->setEventEmitter([&seen](const std::string& name, const NativeValue& payload) {
        seen.emplace_back(name, payload);
        return true;
    });
    EXPECT_TRUE(module.sendEvent("progress", 0.5));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "progress");
    EXPECT_EQ(seen[0].second, NativeValue(0.5));
}

TEST(ModuleDefinition, LaterPartsReplaceEarlierOnes)
{
    // Parts apply in order. The second Name wins, and the second "f" replaces the first in its
    // original slot, so "f" stays ahead of "g" but takes the one-argument lambda.
    auto definition = makeModuleDefinition(Name("A"), AsyncFunction("f", [] { return 1.0; }), Name("B"),
                                           AsyncFunction("g", [] {}), AsyncFunction("f", [](double x) { return x; }));
    EXPECT_EQ(definition.name(), "B");
    ASSERT_EQ(definition.asyncFunctions().size(), 2u);
    EXPECT_EQ(definition.asyncFunctions()[0].name(), "f");
    EXPECT_EQ(definition.asyncFunctions()[0].argumentCount(), 1u);
    EXPECT_EQ(definition.asyncFunctions()[1].name(), "g");
}

} // namespace
} // namespace platform::modulehost
