#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

namespace platform::jsruntime {

// Owning handle of an engine string.
class JsString {
public:
    explicit JsString(std::string_view utf8);
    // Adopts a string the caller already owns a reference to.
    static JsString adopt(JSStringRef string);
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;
    JsString(JsString&& other) noexcept;
    JsString& operator=(JsString&& other) noexcept;
    ~JsString();

    JSStringRef get() const { return string_; }
    std::string utf8() const;

    static std::string toUtf8(JSStringRef string);
    // ToString of any value; an exception thrown by a toString() is swallowed and
    // yields a placeholder text.
    static std::string valueToUtf8(JSContextRef context, JSValueRef value);

private:
    JsString() = default;
    JSStringRef string_ = nullptr;
};

} // namespace platform::jsruntime
