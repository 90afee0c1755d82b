#pragma once

#include "jsruntime/JsRuntime.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A runtime whose console is captured. run() evaluates a script and waits until the
// runtime has nothing left to do (timers, microtasks, native calls).
class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override { runtime = makeRuntime(); }

    std::unique_ptr<platform::jsruntime::JsRuntime>
    makeRuntime(std::function<void(platform::jsruntime::JsRuntime&)> onInitialised = {})
    {
        platform::jsruntime::JsRuntimeOptions options;
        options.consoleSink = console.sink();
        options.onInitialised = std::move(onInitialised);
        return std::make_unique<platform::jsruntime::JsRuntime>(std::move(options));
    }

    void run(const std::string& source)
    {
        auto result = runtime->evaluateScriptAndWait(source, "test.js");
        ASSERT_TRUE(result.ok()) << *result.error;
        runtime->waitUntilIdle();
    }

    std::vector<std::string> logs() const { return console.texts(); }

    plovex::testing::ConsoleCapture console;
    std::unique_ptr<platform::jsruntime::JsRuntime> runtime;
};
