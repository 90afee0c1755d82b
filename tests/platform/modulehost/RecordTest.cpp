/*
 * Tests Record, a base whose subclasses declare named fields with defaults, then fill them from a
 * Dictionary or turn them back into one. fill walks the fields in declaration order and converts
 * each given key. It throws on the first field it cannot convert, or on a required field with no
 * key, and leaves the later fields alone. ArgumentType and convertRecordResult carry records into
 * function arguments and out of results.
 */
#include "modulehost/Record.h"

#include <gtest/gtest.h>

#include "modulehost/FieldConversionException.h"
#include "modulehost/FieldRequiredException.h"

namespace platform::modulehost {
namespace {

// Four fields, declared in the order fill visits them.
class Sample final : public Record {
public:
    Sample()
    {
        // The key passed here is the name that fill looks up and toDictionary writes.
        declareField("name", name);
        declareField("count", count);
        declareField("tags", tags);
        declareField("id", id);
    }
    static std::string typeName() { return "Sample"; }

    // Each field holds the default given to makeField until fill sets it.
    std::shared_ptr<RecordField<std::string>> name = makeField<std::string>("none");
    std::shared_ptr<RecordField<std::int64_t>> count = makeField<std::int64_t>(3);
    std::shared_ptr<RecordField<std::vector<std::string>>> tags = makeField<std::vector<std::string>>({});
    // Required: fill throws when the dictionary has no "id", even though a default is present.
    std::shared_ptr<RecordField<std::string>> id = makeField<std::string>("", FieldOptions{.required = true});
};

class Outer final : public Record {
public:
    Outer() { declareField("inner", inner); }
    static std::string typeName() { return "Outer"; }
    // A field whose value is another record, so fill goes into a nested dictionary.
    std::shared_ptr<RecordField<std::shared_ptr<Sample>>> inner = makeField(std::make_shared<Sample>());
};

TEST(Record, FillSetsGivenKeysAndKeepsTheRest)
{
    Sample sample;
    // "Name" differs in case from "name", so it is ignored like "extra"; unmatched keys are
    // neither errors nor stored.
    sample.fill(Dictionary{{"count", 7}, {"id", "x"}, {"Name", "ignored"}, {"extra", 1}}, nullptr);
    EXPECT_EQ(sample.name->value(), "none");
    EXPECT_EQ(sample.count->value(), 7);
    EXPECT_EQ(sample.id->value(), "x");
}

TEST(Record, FillStopsAtTheFirstRefusedFieldInDeclarationOrder)
{
    Sample sample;
    try {
        // "name" converts, then "count" refuses 1.5 as an integer and fill stops, so "tags" with
        // its bad 7 is never reached.
        sample.fill(Dictionary{{"name", "kept"}, {"count", 1.5}, {"tags", 7}, {"id", "x"}}, nullptr);
        FAIL() << "no failure";
    } catch (const FieldConversionException& error) {
        EXPECT_EQ(error.key(), "count");
        EXPECT_EQ(error.message(),
                  "Cannot cast '1.5' for field 'count' of type Int\n\u2192 Caused by: Cannot convert '1.5' to Int");
    }
    EXPECT_EQ(sample.name->value(), "kept"); // set before the failure
    // The failed field keeps its default of 3, and the later fields keep theirs too.
    EXPECT_EQ(sample.count->value(), 3);
    EXPECT_TRUE(sample.tags->value().empty());
    EXPECT_EQ(sample.id->value(), "");
}

TEST(Record, MissingRequiredFieldFails)
{
    Sample sample;
    EXPECT_THROW(sample.fill(Dictionary{}, nullptr), FieldRequiredException);
    try {
        sample.fill(Dictionary{}, nullptr);
    } catch (const FieldRequiredException& error) {
        // The message names the key of the required field.
        EXPECT_EQ(error.message(), "Value for field 'id' is required, but none was given");
    }
}

TEST(Record, RoundTripsThroughADictionary)
{
    Sample sample;
    sample.fill(Dictionary{{"name", "n"}, {"count", -2}, {"tags", List{"a", "b"}}, {"id", "i"}}, nullptr);
    const Dictionary dictionary = sample.toDictionary();
    // The integers compare equal on the way back, since NativeValue stores integers as doubles.
    EXPECT_EQ(dictionary, (Dictionary{{"name", "n"}, {"count", -2}, {"tags", List{"a", "b"}}, {"id", "i"}}));

    Sample again;
    again.fill(dictionary, nullptr);
    EXPECT_EQ(again.toDictionary(), dictionary);
}

TEST(Record, ConversionTakesDictionariesAndRecordsOfItsType)
{
    // Converts arguments declared as a Sample record; its typeName comes from Sample::typeName.
    ArgumentType<std::shared_ptr<Sample>> type;
    EXPECT_EQ(type.typeName(), "Sample");
    auto made = type.convert(Dictionary{{"id", "a"}}, nullptr);
    EXPECT_EQ(made->id->value(), "a");

    auto existing = std::make_shared<Sample>();
    // A record already of type Sample is returned as the same object, not copied into a new one.
    EXPECT_EQ(type.convert(std::shared_ptr<Record>(existing), nullptr), existing);

    try {
        // A record of another type is refused, and the message describes it as its type name
        // followed by its fields.
        type.convert(std::shared_ptr<Record>(std::make_shared<Outer>()), nullptr);
        FAIL() << "no failure";
    } catch (const ConversionException& error) {
        EXPECT_EQ(error.message().rfind("Cannot convert 'Outer {\"inner\": {", 0), 0u) << error.message();
        EXPECT_EQ(error.typeName(), "Sample");
    }
    // A value that is neither a dictionary nor a record is refused too.
    EXPECT_THROW(type.convert(List{}, nullptr), ConversionException);
}

TEST(Record, NestedRecordsFillAndConvertBack)
{
    Outer outer;
    outer.fill(Dictionary{{"inner", Dictionary{{"id", "deep"}, {"count", 1}}}}, nullptr);
    EXPECT_EQ(outer.inner->value()->id->value(), "deep");
    const Dictionary back = outer.toDictionary();
    const auto* inner = back.at("inner").getIf<Dictionary>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->at("count"), NativeValue(1));
}

TEST(Record, ResultConversionTurnsRecordsIntoDictionaries)
{
    auto sample = std::make_shared<Sample>();
    // A record result becomes its dictionary; any other value passes through as a NativeValue.
    EXPECT_EQ(convertRecordResult(std::shared_ptr<Record>(sample)), NativeValue(sample->toDictionary()));
    EXPECT_EQ(convertRecordResult("path"), NativeValue("path"));
    EXPECT_EQ(toNativeValue(sample), NativeValue(sample->toDictionary()));
}

} // namespace
} // namespace platform::modulehost
