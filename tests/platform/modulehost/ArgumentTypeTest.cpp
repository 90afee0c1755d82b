/*
 * Tests how ArgumentType<T> converts a NativeValue into the C++ parameter type a native function
 * declares, and how it names that type. tryConvert turns a ConversionException into an empty
 * optional, so each case states either the converted value or a refusal. Integers accept only
 * whole, finite doubles within the int64 range, doubles accept any number including NaN and
 * infinities, and strings and booleans accept only their own kind. Vectors convert element by
 * element and wrap a lone value as a one-element list.
 */
#include "modulehost/ArgumentType.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace platform::modulehost {
namespace {

const double infinity = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
std::optional<T> tryConvert(const NativeValue& value)
{
    try {
        return ArgumentType<T>().convert(value, nullptr);
    } catch (const ConversionException&) {
        return std::nullopt;
    }
}

struct IntCase {
    NativeValue value;
    std::optional<std::int64_t> expected;
};

class IntType : public testing::TestWithParam<IntCase> {};

TEST_P(IntType, TakesOnlyWholeFiniteNumbersInRange)
{
    EXPECT_EQ(tryConvert<std::int64_t>(GetParam().value), GetParam().expected) << describe(GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntType,
    testing::Values(IntCase{640.0, 640}, IntCase{-5.0, -5}, IntCase{0.0, 0}, IntCase{-0.0, 0},
                    IntCase{9007199254740993.0, 9007199254740992}, // nearest double, whole
                    IntCase{-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
                    IntCase{9223372036854774784.0, 9223372036854774784}, // largest double below 2^63
                    IntCase{9223372036854775808.0, std::nullopt},        // 2^63
                    IntCase{-9223372036854777856.0, std::nullopt},       // below -2^63
                    IntCase{640.5, std::nullopt}, IntCase{-0.5, std::nullopt}, IntCase{1e-300, std::nullopt},
                    IntCase{nan, std::nullopt}, IntCase{infinity, std::nullopt}, IntCase{-infinity, std::nullopt},
                    IntCase{"640", std::nullopt}, IntCase{true, std::nullopt}, IntCase{NullObject{}, std::nullopt},
                    IntCase{NativeValue(), std::nullopt}, IntCase{List{1.0}, std::nullopt},
                    IntCase{Dictionary{}, std::nullopt}, IntCase{Callable{}, std::nullopt}));

TEST(DoubleType, TakesEveryNumberAndNothingElse)
{
    EXPECT_EQ(tryConvert<double>(1.5), 1.5);
    EXPECT_EQ(tryConvert<double>(infinity), infinity);
    // Checked with isnan because NaN never equals itself.
    ASSERT_TRUE(tryConvert<double>(nan).has_value());
    EXPECT_TRUE(std::isnan(*tryConvert<double>(nan)));
    for (const NativeValue& refused : {NativeValue("1"), NativeValue(true), NativeValue(NullObject{}), NativeValue(),
                                       NativeValue(List{}), NativeValue(Dictionary{})}) {
        EXPECT_FALSE(tryConvert<double>(refused).has_value()) << describe(refused);
    }
}

TEST(StringType, TakesOnlyTexts)
{
    EXPECT_EQ(tryConvert<std::string>("a"), "a");
    EXPECT_EQ(tryConvert<std::string>(""), "");
    for (const NativeValue& refused : {NativeValue(5), NativeValue(true), NativeValue(NullObject{}), NativeValue(),
                                       NativeValue(List{"a"}), NativeValue(Dictionary{})}) {
        EXPECT_FALSE(tryConvert<std::string>(refused).has_value()) << describe(refused);
    }
}

TEST(BoolType, TakesOnlyBooleans)
{
    EXPECT_EQ(tryConvert<bool>(true), true);
    EXPECT_FALSE(tryConvert<bool>(1).has_value());
}

TEST(ListType, ConvertsElementByElement)
{
    using Frames = std::vector<std::vector<double>>;
    EXPECT_EQ(tryConvert<Frames>(List{List{1, 2}, List{}}), (Frames{{1, 2}, {}}));
    // A value that is not a list is a list of that one value, at every level.
    EXPECT_EQ(tryConvert<Frames>(List{0, 0, 0, 10, 10, 1}), (Frames{{0}, {0}, {0}, {10}, {10}, {1}}));
    EXPECT_EQ(tryConvert<Frames>(5), (Frames{{5}}));
    EXPECT_EQ(tryConvert<std::vector<std::string>>("a.png"), (std::vector<std::string>{"a.png"}));
    EXPECT_FALSE(tryConvert<std::vector<std::string>>(List{"a", NullObject{}}).has_value());
    EXPECT_FALSE(tryConvert<std::vector<std::string>>(List{"a", 5}).has_value());
    EXPECT_FALSE(tryConvert<Frames>(List{List{1, NullObject{}}}).has_value());
    // An empty NativeValue is refused, not turned into an empty vector.
    EXPECT_FALSE(tryConvert<std::vector<std::string>>(NativeValue()).has_value());
}

TEST(ListType, FailsWithTheFirstRefusedElement)
{
    try {
        ArgumentType<std::vector<std::string>>().convert(List{"a", 5, true}, nullptr);
        FAIL() << "no failure";
    } catch (const ConversionException& error) {
        // The error is the one for 5, the first element that fails; the true after it does not
        // appear in the message.
        EXPECT_EQ(error.message(), "Cannot convert '5' to String");
    }
}

TEST(ArgumentType, NamesItsTypes)
{
    EXPECT_EQ(ArgumentType<std::string>().typeName(), "String");
    EXPECT_EQ(ArgumentType<std::int64_t>().typeName(), "Int");
    EXPECT_EQ(ArgumentType<double>().typeName(), "Double");
    EXPECT_EQ(ArgumentType<bool>().typeName(), "Bool");
    EXPECT_EQ(ArgumentType<NativeValue>().typeName(), "Any");
    EXPECT_EQ(ArgumentType<std::vector<std::string>>().typeName(), "[String]");
    // Vector names put brackets around the element type's name, nesting once per level.
    EXPECT_EQ(ArgumentType<std::vector<std::vector<double>>>().typeName(), "[[Double]]");
}

} // namespace
} // namespace platform::modulehost
