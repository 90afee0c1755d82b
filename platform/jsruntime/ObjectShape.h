#pragma once

#include "jsruntime/ProtectedValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <vector>

namespace platform::jsruntime {

// Tells arrays from other objects and lists an object's property names (those a for-in loop
// visits) through a small script function, so that proxies whose traps throw, and revoked
// proxies, fail with a catchable exception instead of leaving the engine in error.
// Used on the engine thread, and short-lived: it must go before its context does.
class ObjectShape {
public:
    explicit ObjectShape(JSContextRef context);

    struct Result {
        bool isArray = false;
        std::vector<JSStringRef> names; // owned by the result
        JSValueRef exception = nullptr;

        Result() = default;
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;
        Result(Result&& other) noexcept;
        Result& operator=(Result&& other) noexcept;
        ~Result();
    };

    Result inspect(JSObjectRef object);

private:
    JSContextRef context_;
    ProtectedValue helper_; // made on first use
};

} // namespace platform::jsruntime
