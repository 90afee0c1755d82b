/*
 * Tests the PlovexVideo module definition: its name, its single async "encode" function taking
 * EncodeOptions and returning String with a null queue, and the fact that each moduleDefinition()
 * call builds an independent copy. They also check that the module holds its HostContext only
 * weakly, that the registered module class builds the module with that context, and that
 * encodeClosure on default options throws EncodeFailedException with a fixed detail, code and
 * location.
 */
#include "PlovexVideo/PlovexVideoModule.h"
#include "PlovexVideo/EncodeFailedException.h"
#include "PlovexVideo/EncodeOptions.h"
#include "modulehost/HostContext.h"

#include <gtest/gtest.h>

#include <memory>

using platform::modulehost::HostContext;
using platform::modulehost::ModuleDefinition;
using platform::modulehost::ModuleEntry;

namespace plovex {
namespace {

// Shared check used by every test; the ASSERT on the function count returns from this helper
// early, so front() is never reached on an empty list.
void expectEncodeDefinition(const ModuleDefinition& definition)
{
    EXPECT_EQ(definition.name(), "PlovexVideo");
    ASSERT_EQ(definition.asyncFunctions().size(), 1U);
    const auto& encode = definition.asyncFunctions().front();
    EXPECT_EQ(encode.name(), "encode");
    EXPECT_EQ(encode.argumentCount(), 1U);
    EXPECT_EQ(encode.argumentTypeNames(), std::vector<std::string>{"EncodeOptions"});
    EXPECT_EQ(encode.resultTypeName(), "String");
    EXPECT_EQ(encode.queue(), nullptr);
}

TEST(PlovexVideoModule, DefinitionNamesTheModuleAndItsOneFunction) { expectEncodeDefinition(buildModuleDefinition()); }

TEST(PlovexVideoModule, EveryCallOfModuleDefinitionBuildsANewDefinitionWithTheSameContent)
{
    auto context = HostContext::create();
    PlovexVideoModule module(context);
    ModuleDefinition first = module.moduleDefinition();
    const ModuleDefinition second = module.moduleDefinition();
    expectEncodeDefinition(first);
    expectEncodeDefinition(second);
    // Distinct: changing one leaves the other, and a third call, as they were.
    first.add(platform::modulehost::Name("Changed"));
    EXPECT_EQ(first.name(), "Changed");
    expectEncodeDefinition(second);
    expectEncodeDefinition(module.moduleDefinition());
}

TEST(PlovexVideoModule, HoldsItsHostContextOnlyWeakly)
{
    auto context = HostContext::create();
    PlovexVideoModule module(context);
    EXPECT_EQ(module.hostContext(), context);
    // A count of 1 means the module added no strong reference; the only owner is this local
    // pointer.
    EXPECT_EQ(context.use_count(), 1);
    context.reset();
    EXPECT_EQ(module.hostContext(), nullptr);
    // Neither the definition nor the body reads the context.
    expectEncodeDefinition(module.moduleDefinition());
    // The closure still runs without a live context and fails the same way as in the last test.
    EXPECT_THROW(encodeClosure(*EncodeOptions::makeDefault()), EncodeFailedException);
}

TEST(PlovexVideoModule, TheModuleClassCreatesItWithTheHostContext)
{
    const auto moduleClass = PlovexVideoModule::moduleClass();
    EXPECT_EQ(moduleClass.className, "PlovexVideoModule");

    auto context = HostContext::create();
    context->registerModules({ModuleEntry{moduleClass, std::nullopt}});
    ASSERT_EQ(context->modules().size(), 1U);
    const auto& registered = context->modules().front();
    EXPECT_EQ(registered.name, "PlovexVideo");
    ASSERT_NE(std::dynamic_pointer_cast<PlovexVideoModule>(registered.module), nullptr);
    EXPECT_EQ(registered.module->hostContext(), context);
    expectEncodeDefinition(registered.definition);

    // The module is still alive through the local copy made below, yet the context expires, so
    // neither the module nor its registration keeps the context alive.
    const std::weak_ptr<HostContext> weak = context;
    auto module = registered.module;
    context.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(module->hostContext(), nullptr);
}

TEST(PlovexVideoModule, EncodeClosurePassesTheEncoderFailureThroughUnchanged)
{
    try {
        encodeClosure(*EncodeOptions::makeDefault());
        // Reached only if no exception was thrown.
        FAIL() << "encoded the defaults";
    } catch (const EncodeFailedException& failure) {
        EXPECT_EQ(failure.detail(), "nothing to encode");
        EXPECT_EQ(failure.code(), "ERR_ENCODE_FAILED");
        EXPECT_EQ(failure.location().file, "PlovexVideo/PlovexVideoModule");
    }
}

} // namespace
} // namespace plovex
