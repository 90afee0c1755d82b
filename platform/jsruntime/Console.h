#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <string>

namespace platform::jsruntime {

enum class ConsoleLevel { Log, Info, Warn, Error };

// Where console output and runtime error reports go: one finished line (without its
// trailing line feed) per call.
using ConsoleSink = std::function<void(ConsoleLevel level, const std::string& text)>;

// The global `console` object: log/info go to the sink as Log/Info, warn/error as Warn/Error.
class Console {
public:
    static void install(JSContextRef context, ConsoleSink sink);
    // The default sink: Log and Info to stdout, Warn and Error to stderr.
    static void writeToStandardStreams(ConsoleLevel level, const std::string& text);
};

} // namespace platform::jsruntime
