#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace platform::jsruntime {

// Keeps one engine value alive across garbage collections for as long as it exists.
// Used on the engine thread only, and always destroyed before its context is released.
class ProtectedValue {
public:
    ProtectedValue() = default;
    ProtectedValue(JSContextRef context, JSValueRef value);
    ProtectedValue(const ProtectedValue& other);
    ProtectedValue& operator=(const ProtectedValue& other);
    ProtectedValue(ProtectedValue&& other) noexcept;
    ProtectedValue& operator=(ProtectedValue&& other) noexcept;
    ~ProtectedValue();

    JSValueRef get() const { return value_; }
    JSObjectRef object() const;
    explicit operator bool() const { return value_ != nullptr; }
    void reset();

private:
    JSContextRef context_ = nullptr;
    JSValueRef value_ = nullptr;
};

} // namespace platform::jsruntime
