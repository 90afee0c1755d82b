/*
 * Pins the text form that describe gives each kind of NativeValue, as used in failure messages,
 * and the construction and equality rules of NativeValue itself. describe prints numbers in a
 * JavaScript-like form and strings bare at the top level but quoted and escaped inside containers.
 * It lists dictionary keys in sorted order and caps lists and dictionaries at 100 entries and
 * nesting at 32 levels.
 */
#include "modulehost/NativeValue.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace platform::modulehost {
namespace {

struct DescribeCase {
    NativeValue value;
    std::string text;
};

class Describe : public testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, GivesTheTextFormUsedInFailures) { EXPECT_EQ(describe(GetParam().value), GetParam().text); }

// Whole numbers lose their fraction and -0 prints as "0". 2^63 prints in full, while 1e21 switches
// to exponent form. In the dictionary, "outPath" sorts before "width".
INSTANTIATE_TEST_SUITE_P(
    Values, Describe,
    testing::Values(DescribeCase{NativeValue(), "null"}, DescribeCase{NullObject{}, "null"}, DescribeCase{true, "true"},
                    DescribeCase{false, "false"}, DescribeCase{640.0, "640"}, DescribeCase{640.5, "640.5"},
                    DescribeCase{-5.0, "-5"}, DescribeCase{-0.0, "0"}, DescribeCase{0.1, "0.1"},
                    DescribeCase{9223372036854775808.0, "9223372036854775808"}, DescribeCase{1e21, "1e+21"},
                    DescribeCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    DescribeCase{std::numeric_limits<double>::infinity(), "Infinity"},
                    DescribeCase{-std::numeric_limits<double>::infinity(), "-Infinity"}, DescribeCase{"640", "640"},
                    DescribeCase{"", ""}, DescribeCase{List{}, "[]"},
                    DescribeCase{List{"a", NullObject{}, 1.5, List{2.0}}, "[\"a\", null, 1.5, [2]]"},
                    DescribeCase{List{"quote\" and \\ and\nline"}, "[\"quote\\\" and \\\\ and\\nline\"]"},
                    DescribeCase{Dictionary{}, "{}"},
                    DescribeCase{Dictionary{{"width", 640.0}, {"outPath", "/tmp/a.mp4"}},
                                 "{\"outPath\": \"/tmp/a.mp4\", \"width\": 640}"},
                    DescribeCase{Callable{}, "function"},
                    DescribeCase{Callable{nullptr, "onDone"}, "function onDone"}));

TEST(Describe, ShowsTheFirstHundredEntries)
{
    // Of the 150 entries, the first 100 are printed, each followed by ", ", and then the ellipsis.
    List many(150, NativeValue(1));
    std::string expected = "[";
    for (int i = 0; i < 100; ++i) expected += "1, ";
    expected += "\u2026]";
    EXPECT_EQ(describe(many), expected);

    Dictionary wide;
    for (int i = 0; i < 150; ++i) wide.emplace("k" + std::to_string(1000 + i), i);
    const std::string text = describe(wide);
    // The last six bytes are the comma and space, the three UTF-8 bytes of the ellipsis, and the
    // closing brace.
    EXPECT_EQ(text.substr(text.size() - 6), ", \u2026}");
}

TEST(Describe, CutsDeepNestingShort)
{
    NativeValue deep = 1;
    // Builds 100000 levels, far past the cut, each wrapping the previous value in a one-element
    // list.
    for (int i = 0; i < 100000; ++i) {
        List wrapper;
        wrapper.push_back(std::move(deep));
        deep = std::move(wrapper);
    }
    std::string expected;
    // 32 levels print as brackets; the 33rd list shows only as "[…]".
    for (int i = 0; i < 32; ++i) expected += "[";
    expected += "[\u2026]";
    for (int i = 0; i < 32; ++i) expected += "]";
    EXPECT_EQ(describe(deep), expected);
    // Take the value apart iteratively: its destructor would recurse.
    while (auto* list = deep.getIf<List>()) {
        if (list->empty()) break;
        // The element is moved out to a local first, since assigning it straight into deep would
        // destroy the list that holds it.
        NativeValue inner = std::move(list->front());
        deep = std::move(inner);
    }
}

// A null C string pointer builds an empty value, not a string.
TEST(NativeValue, NullTextPointerIsNone) { EXPECT_TRUE(NativeValue(static_cast<const char*>(nullptr)).isNone()); }

TEST(NativeValue, IntegersBecomeDoubles)
{
    // Integer inputs are stored as doubles, while bool keeps its own type.
    EXPECT_TRUE(NativeValue(5).is<double>());
    EXPECT_TRUE(NativeValue(std::int64_t{5}).is<double>());
    EXPECT_TRUE(NativeValue(true).is<bool>());
    EXPECT_TRUE(NativeValue("text").is<std::string>());
    EXPECT_TRUE(NativeValue().isNone());
}

TEST(NativeValue, ComparesByStructure)
{
    EXPECT_EQ(NativeValue(List{1, "a"}), NativeValue(List{1.0, std::string("a")}));
    // 1 and true differ, since equality compares type as well as content.
    EXPECT_NE(NativeValue(1), NativeValue(true));
    EXPECT_NE(NativeValue(), NativeValue(NullObject{}));
    // NaN stays unequal to itself.
    EXPECT_NE(NativeValue(std::nan("")), NativeValue(std::nan("")));
}

// Unlike describe, stream output quotes a top-level string.
TEST(NativeValue, PrintsQuotedTextsToStreams)
{
    std::ostringstream out;
    out << NativeValue("a");
    EXPECT_EQ(out.str(), "\"a\"");
}

} // namespace
} // namespace platform::modulehost
