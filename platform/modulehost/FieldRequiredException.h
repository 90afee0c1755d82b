#pragma once

#include <string>

#include "modulehost/HostException.h"

namespace platform::modulehost {

// A required record field whose key the dictionary lacks:
// "Value for field '<key>' is required, but none was given".
class FieldRequiredException : public HostException {
public:
    explicit FieldRequiredException(std::string key, SourceLocation location = {});

    const std::string& key() const { return key_; }
    std::string reason() const override;

private:
    std::string key_;
};

} // namespace platform::modulehost
