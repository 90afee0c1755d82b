#pragma once

#include "modulehost/DetailException.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace platform::jsruntime {

// A JavaScript value that cannot become a native value (a cycle, nesting or size beyond
// the limits, a symbol), or JavaScript code that threw while the value was read.
// Its code is ERR_VALUE_CONVERSION.
class ValueConversionException : public modulehost::DetailException<std::string> {
public:
    explicit ValueConversionException(std::string reason, JSValueRef thrown = nullptr);

    // The value thrown by JavaScript (a getter, a proxy trap), or nullptr. Valid only
    // while the conversion's caller is still on the engine thread's stack.
    JSValueRef thrown() const { return thrown_; }

private:
    JSValueRef thrown_;
};

} // namespace platform::jsruntime
