/*
 * Builds the JavaScript console object. Each method formats its arguments with ValueFormatter,
 * joins them with single spaces into one line, and hands the line with its level to a sink that
 * all the methods share. install falls back to the standard-stream sink when none is given.
 */
#include "jsruntime/Console.h"

#include "jsruntime/JsString.h"
#include "jsruntime/NativeFunction.h"
#include "jsruntime/ValueFormatter.h"

#include <cstdio>
#include <memory>

namespace platform::jsruntime {

void Console::writeToStandardStreams(ConsoleLevel level, const std::string& text)
{
    FILE* stream = level == ConsoleLevel::Log || level == ConsoleLevel::Info ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    // Flushed after every line, so each line is visible as soon as it is logged.
    std::fflush(stream);
}

void Console::install(JSContextRef context, ConsoleSink sink)
{
    // One heap copy of the sink, kept alive by every closure's copy of the pointer for as long as
    // any console function exists.
    auto shared = std::make_shared<ConsoleSink>(sink ? std::move(sink) : ConsoleSink(&Console::writeToStandardStreams));
    JSObjectRef console = JSObjectMake(context, nullptr, nullptr);
    // debug reports at the Log level.
    const std::pair<const char*, ConsoleLevel> methods[] = {
        {"log", ConsoleLevel::Log},   {"info", ConsoleLevel::Info},   {"debug", ConsoleLevel::Log},
        {"warn", ConsoleLevel::Warn}, {"error", ConsoleLevel::Error},
    };
    for (const auto& [name, level] : methods) {
        NativeFunction::install(context, console, name,
                                [shared, level = level](JSContextRef ctx, JSObjectRef, size_t argc,
                                                        const JSValueRef argv[], JSValueRef*) -> JSValueRef {
                                    std::string line;
                                    for (size_t i = 0; i < argc; ++i) {
                                        if (i > 0) line += ' ';
                                        line += ValueFormatter::format(ctx, argv[i]);
                                    }
                                    (*shared)(level, line);
                                    return nullptr;
                                });
    }
    // DontEnum keeps console out of an enumeration of the global object's properties.
    JSObjectSetProperty(context, JSContextGetGlobalObject(context), JsString("console").get(), console,
                        kJSPropertyAttributeDontEnum, nullptr);
}

} // namespace platform::jsruntime
