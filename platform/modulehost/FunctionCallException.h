#pragma once

#include <string>

#include "modulehost/DetailException.h"

namespace platform::modulehost {

// The failure of a call of a native function: "Calling the '<name>' function
// has failed", with what the function threw as its cause. Its code is the
// cause's code when the cause is a host exception.
class FunctionCallException : public DetailException<std::string> {
public:
    FunctionCallException(std::string functionName, Cause cause, SourceLocation location = {});

    const std::string& functionName() const { return detail(); }
    std::string reason() const override;
    std::string code() const override;
};

} // namespace platform::modulehost
