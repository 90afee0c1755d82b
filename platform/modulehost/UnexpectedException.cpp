/*
 * Constructs the exception by handing its description and location straight to the DetailException
 * base.
 */
#include "modulehost/UnexpectedException.h"

#include <utility>

namespace platform::modulehost {

UnexpectedException::UnexpectedException(std::string description, SourceLocation location)
    : DetailException<std::string>(std::move(description), std::move(location))
{
}

} // namespace platform::modulehost
