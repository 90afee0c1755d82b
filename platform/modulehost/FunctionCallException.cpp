/*
 * Wraps a failed native call. The function name is stored as the detail, and the code is forwarded
 * from the cause.
 */
#include "modulehost/FunctionCallException.h"

#include <utility>

namespace platform::modulehost {

FunctionCallException::FunctionCallException(std::string functionName, Cause cause, SourceLocation location)
    : DetailException<std::string>(std::move(functionName), std::move(location), std::move(cause))
{
}

std::string FunctionCallException::reason() const { return "Calling the '" + functionName() + "' function has failed"; }

std::string FunctionCallException::code() const
{
    // Only a host cause has a code to forward. Otherwise the own derived code, ERR_FUNCTION_CALL,
    // is used.
    if (const HostException* cause = hostCause()) return cause->code();
    return HostException::code();
}

} // namespace platform::modulehost
