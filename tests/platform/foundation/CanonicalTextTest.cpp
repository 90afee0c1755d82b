#include "foundation/CanonicalText.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::foundation {
namespace {

const std::string precomposed = "caf\xC3\xA9"; // "café" with U+00E9
const std::string decomposed = "cafe\xCC\x81"; // "cafe" + U+0301 combining acute

TEST(CanonicalTextTest, EquivalentTextsAreEqualAndShareOneForm)
{
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {precomposed, decomposed, true},
        {precomposed, precomposed, true},
        {"", "", true},
        {"A\xCC\x8A", "\xC3\x85", true},    // A + ring above, and Å
        {"\xE2\x84\xAB", "\xC3\x85", true}, // the angstrom sign is canonically Å
        {"\xEF\xAC\x81", "fi", false},      // the ligature is only compatibly equal
        {"cafe", precomposed, false},
        {"\xff\xfe", "\xff\xfe", true}, // not UTF-8: byte for byte
        {"\xff", "\xfe", false},
        {"e\xCC\x81\xff", "\xC3\xA9\xff", false}, // not UTF-8, so not normalised
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
        EXPECT_EQ(canonicalForm(c.a) == canonicalForm(c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(CanonicalTextTest, TheFormIsComposedAndInvalidTextStaysAsItIs)
{
    EXPECT_EQ(canonicalForm(decomposed), precomposed);
    EXPECT_EQ(canonicalForm(precomposed), precomposed);
    EXPECT_EQ(canonicalForm("a\xcc"), "a\xcc");
    EXPECT_EQ(canonicalForm(std::string("a\0b", 3)), std::string("a\0b", 3));
}

} // namespace
} // namespace platform::foundation
