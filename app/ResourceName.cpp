#include "app/ResourceName.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace plovex {
namespace {

bool isValidUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    if (static_cast<std::size_t>(length) != text.size()) return false;
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string canonicalForm(const std::string& text)
{
    if (!isValidUtf8(text)) return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return text;
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) return text;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

} // namespace

ResourceName::ResourceName(std::string text)
{
    std::string canonical = canonicalForm(text);
    storage_ = std::make_shared<const Storage>(Storage{std::move(text), std::move(canonical)});
}

bool ResourceName::operator==(const ResourceName& other) const
{
    if (storage_ == other.storage_) return true;
    return storage_->canonical == other.storage_->canonical;
}

void ResourceName::hashInto(SeededHasher& hasher) const { hasher.combineText(storage_->canonical); }

} // namespace plovex
