#pragma once

#include <string>

#include "modulehost/HostException.h"
#include "modulehost/NativeValue.h"

namespace platform::modulehost {

// A record field whose value was refused:
// "Cannot cast '<value>' for field '<key>' of type <type>", with the argument
// type's own failure as its cause.
class FieldConversionException : public HostException {
public:
    FieldConversionException(const NativeValue& value, std::string key, std::string typeName, Cause cause,
                             SourceLocation location = {});

    const std::string& key() const { return key_; }
    const std::string& typeName() const { return typeName_; }
    std::string reason() const override;

private:
    std::string valueDescription_;
    std::string key_;
    std::string typeName_;
};

} // namespace platform::modulehost
