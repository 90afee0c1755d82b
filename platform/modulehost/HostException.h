#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "modulehost/SourceLocation.h"

namespace platform::modulehost {

// Base of every exception that the module host reports to JavaScript with a
// code and a message.
//
// - name(): the dynamic type's own name without namespaces, found at run time
//   and kept after first use.
// - reason(): the failure reason; derived classes override it.
// - code(): the code given at construction, else derived from name() by
//   errorCodeFromTypeName (worked out at every call).
// - message(): reason(), then for a cause that is itself a host exception a
//   line feed, "→ Caused by: " and the cause's message; kept after first use.
// - what() returns message().
// The kept name and message are safe to read from several threads.
// A copy starts with nothing kept (its dynamic type may differ).
class HostException : public std::exception {
public:
    using Cause = std::shared_ptr<const std::exception>;

    explicit HostException(SourceLocation location = {}, std::optional<std::string> code = std::nullopt,
                           Cause cause = nullptr);
    HostException(const HostException& other);
    HostException& operator=(const HostException&) = delete;
    ~HostException() override;

    std::string name() const;
    virtual std::string reason() const;
    const SourceLocation& location() const { return location_; }
    virtual std::string code() const;
    const Cause& cause() const { return cause_; }
    // The cause when it is a host exception, else nullptr.
    const HostException* hostCause() const;
    std::string message() const;
    // The message plus the source location of this exception and of its causes.
    virtual std::string debugDescription() const;

    const char* what() const noexcept override;

private:
    SourceLocation location_;
    std::optional<std::string> code_;
    Cause cause_;

    mutable std::mutex keptMutex_;
    mutable std::optional<std::string> keptName_;
    mutable std::optional<std::string> keptMessage_;
};

// Shares an exception held by an exception_ptr: the result points at the
// exception object and keeps it alive. nullptr for an empty pointer or a
// thrown value that is not a std::exception.
HostException::Cause shareException(std::exception_ptr exception);

// Shares the exception being handled (call inside a catch block).
HostException::Cause shareCurrentException();

} // namespace platform::modulehost
