/*
 * Implements the host exception base. name() and message() are worked out lazily and kept under
 * keptMutex_, what() hands out the kept message, and code() falls back to a code derived from
 * name(). shareException() turns an exception_ptr into a Cause that later exceptions can chain.
 */
#include "modulehost/HostException.h"

#include <typeinfo>
#include <utility>

#include "modulehost/ErrorCode.h"
#include "modulehost/TypeName.h"

namespace platform::modulehost {

HostException::HostException(SourceLocation location, std::optional<std::string> code, Cause cause)
    : location_(std::move(location)), code_(std::move(code)), cause_(std::move(cause))
{
}

// The kept name and message are deliberately left empty, and the mutex is not copyable anyway.
HostException::HostException(const HostException& other)
    : std::exception(other), location_(other.location_), code_(other.code_), cause_(other.cause_)
{
}

HostException::~HostException() = default;

std::string HostException::name() const
{
    std::lock_guard lock(keptMutex_);
    // typeid(*this) yields the dynamic type, so a derived exception reports its own name.
    if (!keptName_) keptName_ = unqualifiedTypeName(typeid(*this));
    return *keptName_;
}

std::string HostException::reason() const { return "An unknown error occurred"; }

std::string HostException::code() const
{
    if (code_) return *code_;
    return errorCodeFromTypeName(name());
}

const HostException* HostException::hostCause() const { return dynamic_cast<const HostException*>(cause_.get()); }

std::string HostException::message() const
{
    {
        std::lock_guard lock(keptMutex_);
        if (keptMessage_) return *keptMessage_;
    }
    // Worked out without the lock: reason() and the cause may call back in.
    std::string text = reason();
    // For example "Calling the 'f' function has failed", then a line feed, "→ Caused by: " and the
    // cause's message. Causes nest recursively.
    if (const HostException* cause = hostCause()) text += "\n\u2192 Caused by: " + cause->message();
    std::lock_guard lock(keptMutex_);
    // Another thread may have stored a message first. Keeping the first one means a pointer what()
    // already returned never dangles.
    if (!keptMessage_) keptMessage_ = std::move(text);
    return *keptMessage_;
}

std::string HostException::debugDescription() const
{
    std::string text = name() + ": " + reason();
    // The location is appended only when at least one part of it was set.
    if (!location_.file.empty() || location_.line != 0 || !location_.function.empty()) {
        text += " (" + location_.file + ":" + std::to_string(location_.line) + " " + location_.function + ")";
    }
    if (const HostException* cause = hostCause()) {
        text += "\n\u2192 Caused by: " + cause->debugDescription();
    } else if (cause_) {
        text += "\n\u2192 Caused by: " + std::string(cause_->what());
    }
    return text;
}

const char* HostException::what() const noexcept
{
    try {
        message();
        std::lock_guard lock(keptMutex_);
        // Kept once and never changed again, so the pointer stays valid.
        return keptMessage_->c_str();
    } catch (...) {
        // Used when building the message throws, since what() must not throw.
        return "host exception";
    }
}

HostException::Cause shareException(std::exception_ptr exception)
{
    if (!exception) return nullptr;
    auto holder = std::make_shared<std::exception_ptr>(exception);
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        // Aliasing constructor: the result points at the exception object, while ownership of
        // holder keeps the exception_ptr and so the object alive.
        return HostException::Cause(holder, &error);
    } catch (...) {
        return nullptr;
    }
}

HostException::Cause shareCurrentException() { return shareException(std::current_exception()); }

} // namespace platform::modulehost
