#pragma once

#include "modulehost/NativeValue.h"

#include <optional>
#include <string>

namespace platform::jsruntime {

// How an evaluation ended: the completion value, or the thrown exception's description
// ("<sourceURL>:<line>:<column>: <Name>: <message>" and its stack).
struct ScriptResult {
    modulehost::NativeValue value;
    std::optional<std::string> error;

    bool ok() const { return !error.has_value(); }
};

} // namespace platform::jsruntime
