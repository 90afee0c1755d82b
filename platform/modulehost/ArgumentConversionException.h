#pragma once

#include <cstddef>
#include <string>

#include "modulehost/HostException.h"

namespace platform::modulehost {

// A function argument that could not be converted:
// "The <ordinal> argument cannot be cast to type <type>" (index counted from 0,
// ordinal from 1st), with the conversion failure as its cause.
class ArgumentConversionException : public HostException {
public:
    ArgumentConversionException(std::size_t index, std::string typeName, Cause cause, SourceLocation location = {});

    std::size_t index() const { return index_; }
    const std::string& typeName() const { return typeName_; }
    std::string reason() const override;

private:
    std::size_t index_;
    std::string typeName_;
};

} // namespace platform::modulehost
