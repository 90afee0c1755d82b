#include "foundation/Error.h"

#include <cstring>
#include <utility>

namespace platform::foundation {

Error::Error(std::string domain, long code, std::string localizedDescription)
    : domain(std::move(domain)), code(code), description_(std::move(localizedDescription))
{
}

Error Error::posix(int errorNumber, const std::string& what)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return Error(posixErrorDomain, errorNumber, what + ": " + text);
}

} // namespace platform::foundation
