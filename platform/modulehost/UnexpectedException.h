#pragma once

#include <string>

#include "modulehost/DetailException.h"

namespace platform::modulehost {

// Stands for an error that is not a host exception: its reason is that
// error's description alone, its code ERR_UNEXPECTED, and it has no cause.
class UnexpectedException : public DetailException<std::string> {
public:
    explicit UnexpectedException(std::string description, SourceLocation location = {});
};

} // namespace platform::modulehost
