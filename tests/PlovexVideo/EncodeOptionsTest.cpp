/*
 * Tests the EncodeOptions record, mostly by passing arguments through an "encode" AsyncFunction
 * the way JavaScript does. A good argument reaches the body as a record whose dictionary is
 * checked. A bad one fails with ERR_ARGUMENT_CONVERSION and a chain of "Caused by" messages, and
 * the body never runs. Other tests cover defaults and field order, per-record field boxes, a
 * dictionary round trip, and the convert and convertResult entry points used for arguments and
 * results.
 */
#include "PlovexVideo/EncodeOptions.h"

#include <cmath>
#include <future>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "modulehost/AsyncFunction.h"
#include "modulehost/FieldConversionException.h"
#include "modulehost/HostContext.h"

namespace plovex {
namespace {

using namespace platform::modulehost;

const std::string arrow = "\n\u2192 Caused by: ";
// These are the two outer links that every argument-conversion failure carries; each case appends
// its own inner links after them.
const std::string argumentFailure = "Calling the 'encode' function has failed" + arrow +
                                    "The 1st argument cannot be cast to type EncodeOptions" + arrow;

Dictionary defaults()
{
    // This is the dictionary a default record gives, which DefaultsAndFieldOrder checks field by
    // field.
    return Dictionary{{"outPath", ""},      {"width", 0},       {"height", 0},     {"fps", 30},
                      {"bitRate", 8000000}, {"images", List{}}, {"frames", List{}}};
}

Dictionary with(Dictionary base, const Dictionary& changes)
{
    // insert_or_assign replaces a default value or adds a new key, so `changes` always wins.
    for (const auto& [key, value] : changes) base.insert_or_assign(key, value);
    return base;
}

// Calls an "encode" function built from a body that only records the record
// it got, the way JavaScript calls it, and waits for the outcome.
struct Outcome {
    CallResult result;
    // This stays empty when the body never ran, which is how failing cases prove that the body was
    // skipped.
    std::optional<Dictionary> bodySaw;
};

Outcome callEncode(std::vector<NativeValue> arguments)
{
    // A shared_ptr lets the copy of the lambda held inside the function write to state that the
    // test still reads after the call.
    auto saw = std::make_shared<std::optional<Dictionary>>();
    auto function = AsyncFunction("encode", [saw](const EncodeOptions& options) {
        *saw = options.toDictionary();
        return options.outPath();
    });
    std::promise<CallResult> settled;
    // A real host context is passed here, unlike the null context used in the other tests in this
    // file.
    function.call(std::move(arguments), HostContext::create(),
                  [&settled](CallResult result) { settled.set_value(std::move(result)); });
    CallResult result = settled.get_future().get();
    return Outcome{std::move(result), *saw};
}

struct ConversionCase {
    std::string title;
    NativeValue argument;
    std::optional<Dictionary> record; // the record the body gets, or
    std::string failure;              // the message JavaScript gets
};

// GoogleTest uses this overload to print a parameter, so failures show the case title.
void PrintTo(const ConversionCase& testCase, std::ostream* out) { *out << testCase.title; }

class EncodeOptionsConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(EncodeOptionsConversion, GivesTheRecordOrTheFailureChain)
{
    const ConversionCase& testCase = GetParam();
    const Outcome outcome = callEncode({testCase.argument});
    if (testCase.record) {
        ASSERT_TRUE(outcome.result.isSuccess()) << outcome.result.error().message;
        ASSERT_TRUE(outcome.bodySaw.has_value());
        EXPECT_EQ(*outcome.bodySaw, *testCase.record);
    } else {
        ASSERT_FALSE(outcome.result.isSuccess());
        EXPECT_EQ(outcome.result.error().code, "ERR_ARGUMENT_CONVERSION");
        EXPECT_EQ(outcome.result.error().message, argumentFailure + testCase.failure);
        EXPECT_FALSE(outcome.bodySaw.has_value()) << "the body ran";
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Worked cases: 640.0 is taken as the integer 640, but 640.5, "640", true, NaN and 2^63 are
// refused for Int. -5 is taken, since no range is checked. An absent key keeps its default, but
// null is refused. A single string for images becomes a one-item list. A flat frames list becomes
// one frame per number, and a bare 5 becomes [[5]]. Keys of other spelling are ignored. With two
// bad fields, the chain shown names width and not images.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeOptionsConversion,
    testing::Values(
        ConversionCase{"empty object gives the defaults", Dictionary{}, defaults(), ""},
        ConversionCase{"only width, height, frames",
                       Dictionary{{"width", 640}, {"height", 480}, {"frames", List{List{}}}},
                       with(defaults(), {{"width", 640}, {"height", 480}, {"frames", List{List{}}}}), ""},
        ConversionCase{"fps undefined (absent) keeps 30", Dictionary{{"width", 2}}, with(defaults(), {{"width", 2}}),
                       ""},
        ConversionCase{"fps null fails", Dictionary{{"fps", NullObject{}}}, std::nullopt,
                       "Cannot cast 'null' for field 'fps' of type Int" + arrow + "Cannot convert 'null' to Int"},
        ConversionCase{"width 640.0", Dictionary{{"width", 640.0}}, with(defaults(), {{"width", 640}}), ""},
        ConversionCase{"width 640.5 fails", Dictionary{{"width", 640.5}}, std::nullopt,
                       "Cannot cast '640.5' for field 'width' of type Int" + arrow + "Cannot convert '640.5' to Int"},
        ConversionCase{"width text fails", Dictionary{{"width", "640"}}, std::nullopt,
                       "Cannot cast '640' for field 'width' of type Int" + arrow + "Cannot convert '640' to Int"},
        ConversionCase{"width -5 taken", Dictionary{{"width", -5}}, with(defaults(), {{"width", -5}}), ""},
        ConversionCase{"width boolean fails", Dictionary{{"width", true}}, std::nullopt,
                       "Cannot cast 'true' for field 'width' of type Int" + arrow + "Cannot convert 'true' to Int"},
        ConversionCase{"bitRate 2^63 fails", Dictionary{{"bitRate", 9223372036854775808.0}}, std::nullopt,
                       "Cannot cast '9223372036854775808' for field 'bitRate' of type Int" + arrow +
                           "Cannot convert '9223372036854775808' to Int"},
        ConversionCase{"height NaN fails", Dictionary{{"height", nan}}, std::nullopt,
                       "Cannot cast 'NaN' for field 'height' of type Int" + arrow + "Cannot convert 'NaN' to Int"},
        ConversionCase{"outPath number fails", Dictionary{{"outPath", 5}}, std::nullopt,
                       "Cannot cast '5' for field 'outPath' of type String" + arrow + "Cannot convert '5' to String"},
        ConversionCase{"only the first refused field is reported", Dictionary{{"width", 1.5}, {"images", 7}},
                       std::nullopt,
                       "Cannot cast '1.5' for field 'width' of type Int" + arrow + "Cannot convert '1.5' to Int"},
        ConversionCase{"keys of other case or spelling are ignored",
                       Dictionary{{"Width", 640}, {"bit_rate", 5}, {"extra", List{}}}, defaults(), ""},
        ConversionCase{"one text for images", Dictionary{{"images", "a.png"}},
                       with(defaults(), {{"images", List{"a.png"}}}), ""},
        ConversionCase{"null inside images fails", Dictionary{{"images", List{"a.png", NullObject{}}}}, std::nullopt,
                       "Cannot cast '[\"a.png\", null]' for field 'images' of type [String]" + arrow +
                           "Cannot convert 'null' to String"},
        ConversionCase{"number inside images fails", Dictionary{{"images", List{"a.png", 5}}}, std::nullopt,
                       "Cannot cast '[\"a.png\", 5]' for field 'images' of type [String]" + arrow +
                           "Cannot convert '5' to String"},
        ConversionCase{"flat frames become one frame per number", Dictionary{{"frames", List{0, 0, 0, 10, 10, 1}}},
                       with(defaults(), {{"frames", List{List{0}, List{0}, List{0}, List{10}, List{10}, List{1}}}}),
                       ""},
        ConversionCase{"frames 5 is one frame", Dictionary{{"frames", 5}},
                       with(defaults(), {{"frames", List{List{5}}}}), ""},
        ConversionCase{"frames take infinities", Dictionary{{"frames", List{List{0, infinity, -infinity}}}},
                       with(defaults(), {{"frames", List{List{0, infinity, -infinity}}}}), ""},
        ConversionCase{"boolean inside frames fails", Dictionary{{"frames", List{List{1, true}}}}, std::nullopt,
                       "Cannot cast '[[1, true]]' for field 'frames' of type [[Double]]" + arrow +
                           "Cannot convert 'true' to Double"},
        ConversionCase{"null inside frames fails", Dictionary{{"frames", List{List{1}, NullObject{}}}}, std::nullopt,
                       "Cannot cast '[[1], null]' for field 'frames' of type [[Double]]" + arrow +
                           "Cannot convert 'null' to Double"},
        ConversionCase{"every field given",
                       Dictionary{{"outPath", "file:///tmp/o.mp4"},
                                  {"width", 64},
                                  {"height", 48},
                                  {"fps", 25},
                                  {"bitRate", 1000},
                                  {"images", List{"a", "b"}},
                                  {"frames", List{List{0, 1, 2, 3, 4, 0.5}, List{}}}},
                       Dictionary{{"outPath", "file:///tmp/o.mp4"},
                                  {"width", 64},
                                  {"height", 48},
                                  {"fps", 25},
                                  {"bitRate", 1000},
                                  {"images", List{"a", "b"}},
                                  {"frames", List{List{0, 1, 2, 3, 4, 0.5}, List{}}}},
                       ""},
        ConversionCase{"null or undefined argument", NativeValue(), std::nullopt,
                       "Cannot convert 'null' to EncodeOptions"},
        ConversionCase{"null object argument", NullObject{}, std::nullopt, "Cannot convert 'null' to EncodeOptions"},
        ConversionCase{"number argument", 42, std::nullopt, "Cannot convert '42' to EncodeOptions"},
        ConversionCase{"text argument", "options", std::nullopt, "Cannot convert 'options' to EncodeOptions"},
        ConversionCase{"boolean argument", false, std::nullopt, "Cannot convert 'false' to EncodeOptions"},
        ConversionCase{"array argument", List{Dictionary{}}, std::nullopt, "Cannot convert '[{}]' to EncodeOptions"},
        ConversionCase{"function argument", Callable{}, std::nullopt, "Cannot convert 'function' to EncodeOptions"}));

TEST(EncodeOptions, AnEncodeOptionsArgumentIsTakenUnchanged)
{
    auto options = makeDefaultEncodeOptions();
    options->setWidth(8);
    const EncodeOptions* seen = nullptr;
    auto function = AsyncFunction("encode", [&seen](const EncodeOptions& o) {
        seen = &o;
        return o.outPath();
    });
    std::promise<CallResult> settled;
    // The record is passed as itself. The pointer check below shows the body gets this very
    // object, not a converted copy.
    function.call({std::shared_ptr<Record>(options)}, nullptr,
                  [&settled](CallResult result) { settled.set_value(std::move(result)); });
    ASSERT_TRUE(settled.get_future().get().isSuccess());
    EXPECT_EQ(seen, options.get());
}

TEST(EncodeOptions, WrongArgumentCountsRejectWithoutRunningTheBody)
{
    // Zero and two arguments are both rejected for arity before conversion, so the body never
    // runs.
    for (std::size_t count : {0u, 2u}) {
        const Outcome outcome = callEncode(std::vector<NativeValue>(count, Dictionary{}));
        ASSERT_FALSE(outcome.result.isSuccess());
        EXPECT_EQ(outcome.result.error().code, "ERR_INVALID_ARGUMENT_COUNT");
        EXPECT_FALSE(outcome.bodySaw.has_value());
    }
}

TEST(EncodeOptions, DefaultsAndFieldOrder)
{
    auto options = EncodeOptions::makeDefault();
    EXPECT_EQ(options->outPath(), "");
    EXPECT_EQ(options->width(), 0);
    EXPECT_EQ(options->height(), 0);
    EXPECT_EQ(options->fps(), 30);
    EXPECT_EQ(options->bitRate(), 8000000);
    EXPECT_TRUE(options->images().empty());
    EXPECT_TRUE(options->frames().empty());

    std::vector<std::string> keys;
    std::vector<std::string> types;
    for (const auto& field : options->fields()) {
        keys.push_back(field.key);
        types.push_back(field.field->typeName());
        // No field is required, which is why an empty object converts to the defaults.
        EXPECT_FALSE(field.field->options().required);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"outPath", "width", "height", "fps", "bitRate", "images", "frames"}));
    EXPECT_EQ(types, (std::vector<std::string>{"String", "Int", "Int", "Int", "Int", "[String]", "[[Double]]"}));
    // The second entry in the field list is the same box that widthField returns, compared by
    // pointer.
    EXPECT_EQ(options->fields()[1].field, options->widthField());
}

TEST(EncodeOptions, EveryRecordHasItsOwnBoxes)
{
    auto first = makeDefaultEncodeOptions();
    auto second = makeDefaultEncodeOptions();
    // Two default records get distinct boxes, so setting one leaves the other at 0.
    EXPECT_NE(first->widthField(), second->widthField());
    first->setWidth(5);
    EXPECT_EQ(second->width(), 0);

    std::weak_ptr<RecordField<std::int64_t>> box = first->widthField();
    first.reset();
    // The box expires once its record is released, so nothing else in this code keeps it alive.
    EXPECT_TRUE(box.expired());
}

TEST(EncodeOptions, DictionaryInitialiserPassesTheFillFailureOn)
{
    try {
        // Called directly, fromDictionary throws the field error with ERR_FIELD_CONVERSION.
        // Through the function, the same failure reaches JavaScript as ERR_ARGUMENT_CONVERSION
        // with the field message nested in the chain.
        EncodeOptions::fromDictionary(Dictionary{{"fps", NullObject{}}}, nullptr);
        FAIL() << "no failure";
    } catch (const FieldConversionException& error) {
        EXPECT_EQ(error.key(), "fps");
        EXPECT_EQ(error.typeName(), "Int");
        EXPECT_EQ(error.code(), "ERR_FIELD_CONVERSION");
    }
}

TEST(EncodeOptions, RoundTripsThroughADictionary)
{
    auto options = makeDefaultEncodeOptions();
    options->setOutPath("/tmp/out.mp4");
    options->setWidth(640);
    options->setHeight(360);
    options->setFps(24);
    options->setBitRate(123456);
    options->setImages({"a.png", "file:///b.jpg"});
    // The frames include an empty frame and fractional and negative numbers, which the round trip
    // must keep exactly.
    options->setFrames({{0, 0, 0, 640, 360, 1}, {}, {1, 2.5, -3, 4, 5, 0.25}});

    const Dictionary dictionary = options->toDictionary();
    // The dictionary has one key per field, seven in all.
    EXPECT_EQ(dictionary.size(), 7u);
    EXPECT_EQ(dictionary.at("bitRate"), NativeValue(123456));

    auto again = EncodeOptions::fromDictionary(dictionary, nullptr);
    EXPECT_EQ(again->outPath(), options->outPath());
    EXPECT_EQ(again->width(), options->width());
    EXPECT_EQ(again->height(), options->height());
    EXPECT_EQ(again->fps(), options->fps());
    EXPECT_EQ(again->bitRate(), options->bitRate());
    EXPECT_EQ(again->images(), options->images());
    EXPECT_EQ(again->frames(), options->frames());
    EXPECT_EQ(again->toDictionary(), dictionary);
}

TEST(EncodeOptions, ConvertibleRoles)
{
    EXPECT_EQ(EncodeOptions::argumentType().typeName(), "EncodeOptions");
    EXPECT_EQ(EncodeOptions::typeName(), "EncodeOptions");

    // convert builds a new record from a dictionary, returns an existing record pointer unchanged,
    // and throws ConversionException for anything else.
    auto made = EncodeOptions::convert(Dictionary{{"fps", 60}}, nullptr);
    EXPECT_EQ(made->fps(), 60);
    auto existing = makeDefaultEncodeOptions();
    EXPECT_EQ(EncodeOptions::convert(std::shared_ptr<Record>(existing), nullptr), existing);
    try {
        EncodeOptions::convert(3.5, nullptr);
        FAIL() << "no failure";
    } catch (const ConversionException& error) {
        EXPECT_EQ(error.message(), "Cannot convert '3.5' to EncodeOptions");
    }

    // convertResult turns a record into its dictionary and passes a string through as it is.
    EXPECT_EQ(EncodeOptions::convertResult(std::shared_ptr<Record>(existing), nullptr),
              NativeValue(existing->toDictionary()));
    EXPECT_EQ(EncodeOptions::convertResult("/tmp/out.mp4", nullptr), NativeValue("/tmp/out.mp4"));
}

} // namespace
} // namespace plovex
