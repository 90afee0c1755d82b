#pragma once

#include "foundation/Error.h"

#include <exception>
#include <string>

namespace platform::foundation {

// Carries a platform Error through C++ exception handling unchanged.
class ErrorException : public std::exception {
public:
    explicit ErrorException(Error error);

    const Error& error() const noexcept { return error_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Error error_;
    std::string description_;
};

} // namespace platform::foundation
