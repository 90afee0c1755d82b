#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace platform::jsruntime {

// Readable text of JavaScript values for the console: strings as they are at the top level
// and quoted inside containers; arrays and objects shown a few levels deep, cycles marked.
class ValueFormatter {
public:
    static std::string format(JSContextRef context, JSValueRef value);
};

} // namespace platform::jsruntime
