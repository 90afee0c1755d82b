#pragma once

#include <cstddef>
#include <string>

#include "modulehost/HostException.h"

namespace platform::modulehost {

// A native function called with the wrong number of arguments:
// "Received 2 arguments, but 1 was expected". Code ERR_INVALID_ARGUMENT_COUNT.
class InvalidArgumentCountException : public HostException {
public:
    InvalidArgumentCountException(std::size_t received, std::size_t expected, SourceLocation location = {});

    std::size_t received() const { return received_; }
    std::size_t expected() const { return expected_; }
    std::string reason() const override;

private:
    std::size_t received_;
    std::size_t expected_;
};

} // namespace platform::modulehost
