/*
 * Runs a script that mixes timers, microtasks and console output, waits until the runtime is idle
 * and prints the captured lines. It asserts nothing beyond the run completing.
 */
#include "jsruntime/JsRuntime.h"

#include <gtest/gtest.h>

using namespace platform::jsruntime;

TEST(Smoke, Runs)
{
    std::vector<std::string> lines;
    std::mutex m;
    JsRuntimeOptions options;
    options.consoleSink = [&](ConsoleLevel, const std::string& t) { std::lock_guard l(m); lines.push_back(t); };
    JsRuntime runtime(options);
    runtime.evaluateScript("setTimeout(() => { Promise.resolve().then(() => console.log('micro')); console.log('t1', {a: [1, null, 'x']}); }, 0); setTimeout(() => console.log('t2'), 0); queueMicrotask(() => console.log('qm'));", "smoke.js");
    runtime.waitUntilIdle();
    for (auto& l : lines) std::cout << l << "\n";
}
