/*
 * Converts between UTF-8 text and engine strings and owns one engine string reference per
 * JsString. The constructor decodes UTF-8 into UTF-16 code units with toUtf16 and creates the
 * engine string from them. The move operations hand the reference over and null the source, and
 * the destructor releases whatever is still held, so each reference is released exactly once.
 * toUtf8 and valueToUtf8 go the other way, and valueToUtf8 adopts the copy it gets so that it is
 * released after the text is extracted.
 */
#include "jsruntime/JsString.h"

#include <utility>
#include <vector>

namespace platform::jsruntime {

namespace {

// UTF-8 to UTF-16; malformed sequences become U+FFFD and embedded NULs are kept.
std::vector<JSChar> toUtf16(std::string_view utf8)
{
    std::vector<JSChar> out;
    // One UTF-16 unit per input byte is an upper bound, because every encoded character takes at
    // least as many bytes as it yields units.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Starts out as the replacement character, so a lead byte that matches no pattern below (a
        // stray continuation byte, or 0xF8 and above) yields U+FFFD and advances by one byte.
        char32_t codePoint = 0xFFFD;
        size_t length = 1;
        size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            // For "é" (C3 A9), the lead's low five bits give 0x03 and the continuation adds 0x29,
            // which makes (0x03 << 6) | 0x29 = 0xE9. That is at least 0x80, so both bytes are
            // consumed.
            extra = 1, codePoint = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, codePoint = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, codePoint = lead & 0x07, minimum = 0x10000;
        }
        if (extra > 0) {
            bool valid = true;
            for (size_t k = 1; valid && k <= extra; ++k) {
                // A sequence cut off by the end of the input counts as malformed.
                if (i + k >= utf8.size()) {
                    valid = false;
                    break;
                }
                const auto next = static_cast<unsigned char>(utf8[i + k]);
                if ((next & 0xC0) != 0x80)
                    valid = false;
                else
                    codePoint = (codePoint << 6) | (next & 0x3F);
            }
            // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values above
            // U+10FFFF, and encoded surrogates.
            if (valid && codePoint >= minimum && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF)) {
                length = extra + 1;
            } else {
                codePoint = 0xFFFD;
                // Only the lead byte is skipped, so each following continuation byte is then read
                // as a lead of its own and becomes one more U+FFFD.
                length = 1;
            }
        }
        // Code points above the BMP become a surrogate pair. For U+1F600 the code point minus
        // 0x10000 is 0xF600, which gives D800+0x3D = D83D and DC00+0x200 = DE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out.push_back(static_cast<JSChar>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<JSChar>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(static_cast<JSChar>(codePoint));
        }
        i += length;
    }
    return out;
}

} // namespace

JsString::JsString(std::string_view utf8)
{
    const std::vector<JSChar> characters = toUtf16(utf8);
    string_ = JSStringCreateWithCharacters(characters.data(), characters.size());
}

JsString JsString::adopt(JSStringRef string)
{
    JsString result;
    result.string_ = string;
    return result;
}

JsString::JsString(JsString&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}

JsString& JsString::operator=(JsString&& other) noexcept
{
    if (this != &other) {
        if (string_) JSStringRelease(string_);
        string_ = std::exchange(other.string_, nullptr);
    }
    return *this;
}

JsString::~JsString()
{
    if (string_) JSStringRelease(string_);
}

std::string JsString::utf8() const { return toUtf8(string_); }

std::string JsString::toUtf8(JSStringRef string)
{
    if (!string) return {};
    const size_t capacity = JSStringGetMaximumUTF8CStringSize(string);
    std::vector<char> buffer(capacity);
    const size_t written = JSStringGetUTF8CString(string, buffer.data(), capacity);
    // The count written includes the terminating NUL, which is dropped here. Zero written yields
    // an empty string.
    return written > 0 ? std::string(buffer.data(), written - 1) : std::string();
}

std::string JsString::valueToUtf8(JSContextRef context, JSValueRef value)
{
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(context, value, &exception);
    // A null copy means ToString threw. The exception is left in the local variable and dropped.
    if (!string) return "<value that cannot be turned into text>";
    return adopt(string).utf8();
}

} // namespace platform::jsruntime
