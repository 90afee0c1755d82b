#pragma once

#include <string>

namespace platform::foundation {

// An error value: a domain, a code within it and a text for people.
class Error {
public:
    Error() = default;
    Error(std::string domain, long code, std::string localizedDescription);

    // An error in the POSIX domain for errno value `errorNumber`, described as
    // "<what>: <strerror text>".
    static Error posix(int errorNumber, const std::string& what);

    std::string localizedDescription() const { return description_; }

    std::string domain;
    long code = 0;

private:
    std::string description_;
};

inline constexpr char posixErrorDomain[] = "platform.posix";

} // namespace platform::foundation
