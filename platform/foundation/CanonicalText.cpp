/*
 * Compares UTF-8 text under Unicode canonical equivalence by normalizing it to NFC with ICU. Text
 * that is not valid UTF-8, and any ICU failure, leave the input unchanged, so such text falls back
 * to comparing bytes.
 */
#include "foundation/CanonicalText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace platform::foundation {
namespace {

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // ICU indexes with int32_t, so text longer than that range is treated as invalid.
    if (static_cast<std::size_t>(length) != text.size()) return false;
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // U8_NEXT gives a negative code point for a malformed or truncated sequence.
        if (c < 0) return false;
    }
    return true;
}

} // namespace

std::string canonicalForm(std::string_view text)
{
    std::string original(text);
    if (!isValidUtf8(text)) return original;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return original;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    // Text already in NFC is returned as it came, which skips the conversion back to UTF-8.
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return original;
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) return original;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

// Equal bytes skip normalization entirely.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || canonicalForm(a) == canonicalForm(b); }

} // namespace platform::foundation
