/*
 * Pins one engine value against garbage collection through protect and unprotect calls. Each live
 * instance holding a value accounts for exactly one protect. Copies add their own protect, and
 * moves transfer the existing one.
 */
#include "jsruntime/ProtectedValue.h"

#include <utility>

namespace platform::jsruntime {

ProtectedValue::ProtectedValue(JSContextRef context, JSValueRef value) : context_(context), value_(value)
{
    // Null is never protected, so reset only unprotects what this instance protected.
    if (value_) JSValueProtect(context_, value_);
}

ProtectedValue::ProtectedValue(const ProtectedValue& other) : ProtectedValue(other.context_, other.value_) {}

ProtectedValue& ProtectedValue::operator=(const ProtectedValue& other)
{
    if (this != &other) {
        // The copy protects the value before this instance releases its own. That keeps it alive
        // when both refer to the same value.
        ProtectedValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A move takes over the existing protection without any protect or unprotect call.
ProtectedValue::ProtectedValue(ProtectedValue&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), value_(std::exchange(other.value_, nullptr))
{
}

ProtectedValue& ProtectedValue::operator=(ProtectedValue&& other) noexcept
{
    if (this != &other) {
        reset();
        context_ = std::exchange(other.context_, nullptr);
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

ProtectedValue::~ProtectedValue() { reset(); }

JSObjectRef ProtectedValue::object() const { return value_ ? JSValueToObject(context_, value_, nullptr) : nullptr; }

void ProtectedValue::reset()
{
    if (value_) JSValueUnprotect(context_, value_);
    value_ = nullptr;
    // The context is forgotten too, so a reset instance behaves exactly like a default-constructed
    // one.
    context_ = nullptr;
}

} // namespace platform::jsruntime
