#pragma once

#include <string>
#include <utility>
#include <variant>

#include "modulehost/NativeValue.h"

namespace platform::modulehost {

// The code and message a rejected call hands to JavaScript.
struct CallError {
    std::string code;
    std::string message;

    bool operator==(const CallError&) const = default;
};

// How a native function call ended: a value to resolve with, or an error.
class CallResult {
public:
    static CallResult success(NativeValue value) { return CallResult(std::move(value)); }
    static CallResult failure(std::string code, std::string message)
    {
        return CallResult(CallError{std::move(code), std::move(message)});
    }

    bool isSuccess() const { return std::holds_alternative<NativeValue>(outcome_); }
    // Only valid for a success / a failure respectively.
    const NativeValue& value() const { return std::get<NativeValue>(outcome_); }
    const CallError& error() const { return std::get<CallError>(outcome_); }
    const std::variant<NativeValue, CallError>& outcome() const { return outcome_; }

private:
    explicit CallResult(NativeValue value) : outcome_(std::move(value)) {}
    explicit CallResult(CallError error) : outcome_(std::move(error)) {}

    std::variant<NativeValue, CallError> outcome_;
};

} // namespace platform::modulehost
