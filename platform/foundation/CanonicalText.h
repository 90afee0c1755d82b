#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Unicode canonical equivalence of UTF-8 text: a precomposed letter equals the
// same letter followed by its combining mark. Text that is not valid UTF-8 is
// compared byte for byte.

// The canonical (NFC) form of `text`. Canonically equivalent texts have the same
// form, so hashing the form hashes the text under canonical equivalence.
std::string canonicalForm(std::string_view text);

bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace platform::foundation
