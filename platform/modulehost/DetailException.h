#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "modulehost/HostException.h"

namespace platform::modulehost {

// A host exception that carries one detail value. Its default reason is the
// detail itself when the detail is text, else the exception's name; derived
// classes override reason() to phrase it.
template <class T>
class DetailException : public HostException {
public:
    explicit DetailException(T detail, SourceLocation location = {}, Cause cause = nullptr)
        : HostException(std::move(location), std::nullopt, std::move(cause)), detail_(std::move(detail))
    {
    }

    const T& detail() const { return detail_; }

    std::string reason() const override
    {
        if constexpr (std::convertible_to<const T&, std::string>) {
            return std::string(detail_);
        } else {
            return name();
        }
    }

private:
    T detail_;
};

} // namespace platform::modulehost
