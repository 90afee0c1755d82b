/*
 * Checks three naming helpers against fixed tables. errorCodeFromTypeName turns a type name into
 * an "ERR_" code, ordinal spells a count as an English ordinal, and the type-name helpers drop
 * enclosing scopes. Each table row runs as its own parameterized case, so a failing row is
 * reported alone. The expected codes show the order of the rules: a trailing template argument
 * list is cut first, then one trailing Error or Exception, then underscores are placed and the
 * text is upper-cased.
 */
#include "modulehost/ErrorCode.h"

#include <gtest/gtest.h>

#include "modulehost/Ordinal.h"
#include "modulehost/TypeName.h"

namespace platform::modulehost {
namespace {

// One row: the type name passed in and the exact code expected, both plain C strings compared
// against the returned text.
struct CodeCase {
    const char* typeName;
    const char* code;
};

class ErrorCodeRule : public testing::TestWithParam<CodeCase> {};

TEST_P(ErrorCodeRule, DerivesTheCodeFromTheTypeName)
{
    EXPECT_EQ(errorCodeFromTypeName(GetParam().typeName), GetParam().code);
}

// In "FooException<A<B>>", "<A<B>>" goes and then "Exception", giving ERR_FOO. "Foo<A>Error" does
// not end in '>', so only "Error" goes and the brackets stay, giving ERR_FOO<_A>. Underscores go
// in by non-overlapping pairs of a character and a following capital: "ABCDE" pairs AB and CD,
// giving A_BC_DE, and "HTTP" pairs HT and TP, giving H_TT_P. A name that is only the suffix, or is
// empty, gives the bare "ERR_".
INSTANTIATE_TEST_SUITE_P(
    Names, ErrorCodeRule,
    testing::Values(CodeCase{"EncodeFailedException", "ERR_ENCODE_FAILED"},
                    CodeCase{"UnexpectedException", "ERR_UNEXPECTED"},
                    CodeCase{"FunctionCallException", "ERR_FUNCTION_CALL"},
                    CodeCase{"ArgumentConversionException", "ERR_ARGUMENT_CONVERSION"}, CodeCase{"FooError", "ERR_FOO"},
                    CodeCase{"Foo", "ERR_FOO"}, CodeCase{"Foo<Bar>", "ERR_FOO"},
                    CodeCase{"FooException<A<B>>", "ERR_FOO"}, CodeCase{"DetailException<std::string>", "ERR_DETAIL"},
                    CodeCase{"FooError<Bar, Baz>", "ERR_FOO"}, CodeCase{"Foo<>", "ERR_FOO"},
                    CodeCase{"Foo<A>Error", "ERR_FOO<_A>"}, CodeCase{"FooErrorX", "ERR_FOO_ERROR_X"},
                    // Only a trailing Error/Exception goes; an inner one stays.
                    CodeCase{"ErrorFoo", "ERR_ERROR_FOO"}, CodeCase{"FooErrorException", "ERR_FOO_ERROR"},
                    CodeCase{"FooExceptionError", "ERR_FOO_EXCEPTION"},
                    // Pairs never share a character.
                    CodeCase{"HTTPError", "ERR_H_TT_P"}, CodeCase{"ABCDE", "ERR_A_BC_DE"},
                    CodeCase{"ABCDEException", "ERR_A_BC_DE"}, CodeCase{"AB", "ERR_A_B"}, CodeCase{"A", "ERR_A"},
                    CodeCase{"aBC", "ERR_A_BC"}, CodeCase{"Error", "ERR_"}, CodeCase{"Exception", "ERR_"},
                    CodeCase{"", "ERR_"}, CodeCase{"Http2Error", "ERR_HTTP2"}, CodeCase{"V8Exception", "ERR_V8"},
                    CodeCase{"Error404Exception", "ERR_ERROR404"}, CodeCase{"a1B2C", "ERR_A1_B2_C"},
                    CodeCase{"snake_case", "ERR_SNAKE_CASE"}, CodeCase{"lowercase", "ERR_LOWERCASE"}));

struct OrdinalCase {
    std::size_t number;
    const char* text;
};

// Runs each OrdinalCase through ordinal and compares the whole string.
class Ordinals : public testing::TestWithParam<OrdinalCase> {};

TEST_P(Ordinals, AreEnglish) { EXPECT_EQ(ordinal(GetParam().number), GetParam().text); }

// The teens take "th" by their last two digits, not the last one: 11, 111 and 1011 give "th",
// while 21, 101 and 1001 give "st". Zero gives "0th".
INSTANTIATE_TEST_SUITE_P(Numbers, Ordinals,
                         testing::Values(OrdinalCase{1, "1st"}, OrdinalCase{2, "2nd"}, OrdinalCase{3, "3rd"},
                                         OrdinalCase{4, "4th"}, OrdinalCase{10, "10th"}, OrdinalCase{11, "11th"},
                                         OrdinalCase{12, "12th"}, OrdinalCase{13, "13th"}, OrdinalCase{14, "14th"},
                                         OrdinalCase{21, "21st"}, OrdinalCase{22, "22nd"}, OrdinalCase{23, "23rd"},
                                         OrdinalCase{100, "100th"}, OrdinalCase{101, "101st"},
                                         OrdinalCase{102, "102nd"}, OrdinalCase{111, "111th"},
                                         OrdinalCase{112, "112th"}, OrdinalCase{113, "113th"},
                                         OrdinalCase{121, "121st"}, OrdinalCase{1001, "1001st"},
                                         OrdinalCase{1011, "1011th"}, OrdinalCase{0, "0th"}));

// stripQualifiers keeps the text after the last scope separator that stands outside angle brackets
// and parentheses.
TEST(TypeName, StripsEnclosingScopesButNotTemplateArguments)
{
    EXPECT_EQ(stripQualifiers("plovex::EncodeFailedException"), "EncodeFailedException");
    EXPECT_EQ(stripQualifiers("EncodeFailedException"), "EncodeFailedException");
    // The "::" inside the template arguments is kept, so only "a::b::" goes.
    EXPECT_EQ(stripQualifiers("a::b::Foo<c::Bar, d::Baz<e::Q>>"), "Foo<c::Bar, d::Baz<e::Q>>");
    EXPECT_EQ(stripQualifiers("(anonymous namespace)::FooError"), "FooError");
    // The "::" inside the parameter list is skipped, so the cut falls after "(int, x::y)::".
    EXPECT_EQ(stripQualifiers("ns::Test_Body(int, x::y)::LocalError"), "LocalError");
}

namespace deep::inner {
struct SomeThing {};
template <class T>
struct Wrapper {
};
} // namespace deep::inner

// unqualifiedTypeName works from a std::type_info, so these names are as the run-time type reports
// them.
TEST(TypeName, ComesFromTheRunTimeType)
{
    EXPECT_EQ(unqualifiedTypeName(typeid(deep::inner::SomeThing)), "SomeThing");
    // Only the outer scopes are dropped. The template argument keeps its full scope path,
    // including the anonymous namespace that this file's types sit in.
    EXPECT_EQ(unqualifiedTypeName(typeid(deep::inner::Wrapper<deep::inner::SomeThing>)),
              "Wrapper<platform::modulehost::(anonymous namespace)::deep::inner::SomeThing>");
}

} // namespace
} // namespace platform::modulehost
