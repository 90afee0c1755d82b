#pragma once

#include <string>

#include "modulehost/HostException.h"
#include "modulehost/NativeValue.h"

namespace platform::modulehost {

// A value that an argument type refuses: "Cannot convert '<value>' to <type>".
class ConversionException : public HostException {
public:
    ConversionException(const NativeValue& value, std::string typeName, Cause cause = nullptr,
                        SourceLocation location = {});

    const std::string& valueDescription() const { return valueDescription_; }
    const std::string& typeName() const { return typeName_; }
    std::string reason() const override;

private:
    std::string valueDescription_;
    std::string typeName_;
};

} // namespace platform::modulehost
