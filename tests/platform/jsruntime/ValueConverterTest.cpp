/*
 * Tests ValueConverter in both directions, each test on its own bare engine context. toNative is
 * checked against tables of script sources with their expected NativeValue, and against sources
 * that must be refused with a ValueConversionException whose message names the reason. toJs is
 * checked through the JSON text of the converted value. A last group feeds in proxies,
 * side-effecting getters, typed arrays and very large objects, requiring only that each converts
 * or throws the converter's exception and that the context still evaluates afterwards.
 */
#include "jsruntime/ValueConverter.h"
#include "jsruntime/JsString.h"
#include "jsruntime/ValueConversionException.h"
#include "jsruntime/ValueFormatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using platform::jsruntime::JsString;
using platform::jsruntime::ValueConversionException;
using platform::jsruntime::ValueConverter;
using platform::modulehost::Callable;
using platform::modulehost::Dictionary;
using platform::modulehost::List;
using platform::modulehost::NativeValue;
using platform::modulehost::NullObject;

namespace {

// A bare engine context on the test thread: conversion needs nothing else.
class Engine {
public:
    // Each Engine owns one global context and releases it in its destructor; copying is deleted so
    // the release happens exactly once.
    Engine() : context_(JSGlobalContextCreate(nullptr)) {}
    ~Engine() { JSGlobalContextRelease(context_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    JSValueRef evaluate(const std::string& source)
    {
        JSValueRef exception = nullptr;
        // The parentheses make an object literal such as { a: 1 } parse as an expression rather
        // than as a block.
        JSValueRef value =
            JSEvaluateScript(context_, JsString("(" + source + ")").get(), nullptr, nullptr, 1, &exception);
        EXPECT_EQ(exception, nullptr) << source;
        return value;
    }

    NativeValue toNative(const std::string& source, ValueConverter::Limits limits = {})
    {
        // A fresh converter is built for every call with an empty second argument, so no state
        // carries over between conversions.
        ValueConverter converter(context_, {}, limits);
        return converter.toNative(evaluate(source));
    }

    // JSON text of what a native value becomes in JavaScript (undefined shows as "undefined").
    std::string roundTrip(const NativeValue& value)
    {
        JSValueRef converted = ValueConverter(context_).toJs(value);
        // The engine produces no JSON text for undefined, so that case is reported as the word
        // itself.
        if (JSValueIsUndefined(context_, converted)) return "undefined";
        JSStringRef json = JSValueCreateJSONString(context_, converted, 0, nullptr);
        std::string text = JsString::adopt(json).utf8();
        return text;
    }

    JSGlobalContextRef context() const { return context_; }

private:
    JSGlobalContextRef context_;
};

struct RawCase {
    const char* source;
    NativeValue expected;
};

void PrintTo(const RawCase& c, std::ostream* out) { *out << c.source; }

class RawConversionTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawConversionTest, ConvertsByTheRawRules)
{
    Engine engine;
    EXPECT_EQ(engine.toNative(GetParam().source), GetParam().expected) << GetParam().source;
}

// At the top level, undefined and null both become an empty NativeValue, while inside a list
// either one, or a hole as in [1, , 3], becomes NullObject. In objects an undefined property is
// dropped, inherited enumerable properties are included, non-enumerable ones are left out, a Date
// yields an empty dictionary, and an object reached twice without a cycle is copied into each
// place.
INSTANTIATE_TEST_SUITE_P(
    Table, RawConversionTest,
    ::testing::Values(
        RawCase{"undefined", NativeValue()}, RawCase{"null", NativeValue()}, RawCase{"true", true},
        RawCase{"false", false}, RawCase{"640", 640.0}, RawCase{"640.5", 640.5}, RawCase{"-0", -0.0},
        RawCase{"Infinity", std::numeric_limits<double>::infinity()},
        RawCase{"-Infinity", -std::numeric_limits<double>::infinity()}, RawCase{"'text'", "text"},
        RawCase{"'é€😀'", "é€😀"}, RawCase{"'a\\u0000b'", std::string("a\0b", 3)}, RawCase{"[]", List{}},
        RawCase{"[1, null, undefined, 'x']", List{1.0, NullObject{}, NullObject{}, "x"}},
        RawCase{"[[null], [undefined, [2]]]", List{List{NullObject{}}, List{NullObject{}, List{2.0}}}},
        RawCase{"[1, , 3]", List{1.0, NullObject{}, 3.0}}, RawCase{"({})", Dictionary{}},
        RawCase{"({ a: undefined, b: null, c: 1 })", Dictionary{{"b", NullObject{}}, {"c", 1.0}}},
        RawCase{"({ nested: { list: [true, { x: null }] } })",
                Dictionary{{"nested", Dictionary{{"list", List{true, Dictionary{{"x", NullObject{}}}}}}}}},
        RawCase{"Object.create({ inherited: 1 }, { own: { value: 2, enumerable: true }, hidden: { value: 3 } })",
                Dictionary{{"own", 2.0}, {"inherited", 1.0}}},
        RawCase{"new Date(0)", Dictionary{}},
        RawCase{"(() => { const shared = { x: 1 }; return { a: shared, b: [shared] }; })()",
                Dictionary{{"a", Dictionary{{"x", 1.0}}}, {"b", List{Dictionary{{"x", 1.0}}}}}}));

// NaN needs its own test because it never compares equal to itself, so no table row could match
// it; it stays a double rather than becoming null.
TEST(RawConversion, NaNStaysANumber)
{
    Engine engine;
    const NativeValue value = engine.toNative("NaN");
    ASSERT_TRUE(value.is<double>());
    EXPECT_TRUE(std::isnan(*value.getIf<double>()));
}

// Functions become Callable at any depth and carry the function or method name; the nameless arrow
// function is only checked for its kind.
TEST(RawConversion, FunctionsBecomeCallablesWhereverTheyAre)
{
    Engine engine;
    const NativeValue top = engine.toNative("function onProgress() {}");
    ASSERT_TRUE(top.is<Callable>());
    EXPECT_EQ(top.getIf<Callable>()->name, "onProgress");

    const NativeValue nested = engine.toNative("({ list: [() => 1], method() {} })");
    const auto* dictionary = nested.getIf<Dictionary>();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_TRUE(dictionary->at("list").getIf<List>()->at(0).is<Callable>());
    EXPECT_EQ(dictionary->at("method").getIf<Callable>()->name, "method");
}

struct RefusedCase {
    const char* source;
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.source; }

class RefusedConversionTest : public ::testing::TestWithParam<RefusedCase> {};

// The limits are set explicitly so the refusals below do not depend on defaults. 100 nested arrays
// exceed a depth of 64, a length of 2^32 - 1 exceeds 10000 values, and 30 doublings of [0, 0] stay
// only 31 deep but expand past 10000 values because shared references are copied.
TEST_P(RefusedConversionTest, FailsWithAClearReason)
{
    Engine engine;
    ValueConverter::Limits limits;
    limits.maxDepth = 64;
    limits.maxValues = 10000;
    try {
        engine.toNative(GetParam().source, limits);
        FAIL() << "converted: " << GetParam().source;
    } catch (const ValueConversionException& failure) {
        EXPECT_THAT(failure.message(), ::testing::HasSubstr(GetParam().reason));
        EXPECT_EQ(failure.code(), "ERR_VALUE_CONVERSION");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedConversionTest,
    ::testing::Values(
        RefusedCase{"(() => { const a = { name: 'a' }; a.self = a; return a; })()", "cycle"},
        RefusedCase{"(() => { const a = [1]; a.push([a]); return a; })()", "cycle"},
        RefusedCase{"(() => { let v = 1; for (let i = 0; i < 100; ++i) v = [v]; return v; })()", "nested"},
        RefusedCase{"(() => { let v = {}; for (let i = 0; i < 100; ++i) v = { v }; return v; })()", "nested"},
        RefusedCase{"(() => { const a = []; a.length = 2 ** 32 - 1; return a; })()", "more than 10000 values"},
        RefusedCase{"(() => { let v = [0, 0]; for (let i = 0; i < 30; ++i) v = [v, v]; return v; })()", "more than"},
        RefusedCase{"Symbol('s')", "symbol"}, RefusedCase{"({ id: Symbol() })", "symbol"},
        RefusedCase{"10n", "BigInt"}));

// A throwing getter stops the conversion; the exception carries the thrown JavaScript value, which
// reads back as its string form, and the message names the property.
TEST(RawConversion, AThrowingGetterFailsWithTheThrownValue)
{
    Engine engine;
    ValueConverter converter(engine.context());
    JSValueRef value = engine.evaluate("({ get broken() { throw new Error('getter failed'); } })");
    try {
        converter.toNative(value);
        FAIL() << "converted";
    } catch (const ValueConversionException& failure) {
        ASSERT_NE(failure.thrown(), nullptr);
        EXPECT_EQ(JsString::valueToUtf8(engine.context(), failure.thrown()), "Error: getter failed");
        EXPECT_THAT(failure.message(), ::testing::HasSubstr("broken"));
    }
}

struct ResultCase {
    NativeValue value;
    const char* json;
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.json; }

class ResultConversionTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultConversionTest, NativeValuesBecomeJavaScriptValues)
{
    Engine engine;
    EXPECT_EQ(engine.roundTrip(GetParam().value), GetParam().json);
}

// An empty NativeValue becomes undefined and NullObject becomes null. A string with an invalid
// UTF-8 byte comes out with that byte replaced by the Unicode replacement character.
INSTANTIATE_TEST_SUITE_P(Table, ResultConversionTest,
                         ::testing::Values(ResultCase{NativeValue(), "undefined"}, ResultCase{NullObject{}, "null"},
                                           ResultCase{true, "true"}, ResultCase{2.5, "2.5"},
                                           ResultCase{"/tmp/out.mp4", "\"/tmp/out.mp4\""}, ResultCase{"é€😀", "\"é€😀\""},
                                           ResultCase{"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
                                           ResultCase{List{1.0, NullObject{}, "x"}, "[1,null,\"x\"]"},
                                           ResultCase{Dictionary{{"b", List{}}, {"a", Dictionary{{"c", false}}}},
                                                      "{\"a\":{\"c\":false},\"b\":[]}"}));

// With default limits, 300 nested lists are refused by toJs, so the native-to-JavaScript direction
// is bounded in depth as well.
TEST(ResultConversion, OverlyDeepNativeValuesAreRefused)
{
    Engine engine;
    NativeValue value = 1.0;
    for (int i = 0; i < 300; ++i) value = List{value};
    EXPECT_THROW(ValueConverter(engine.context()).toJs(value), ValueConversionException);
}

} // namespace

namespace {

// Values built to trip a converter up: each either converts or is refused with a
// ValueConversionException; nothing crashes and the engine is left usable.
class ExoticValueTest : public ::testing::TestWithParam<const char*> {};

// Only the converter's own exception is caught and its message checked, so either outcome passes;
// a crash or any other exception type fails the test. The final evaluation checks that the context
// still works.
TEST_P(ExoticValueTest, ConvertsOrRefusesCleanly)
{
    Engine engine;
    ValueConverter::Limits limits;
    limits.maxDepth = 64;
    // These limits bound the work for the large inputs below, such as the 1e12 length one proxy
    // reports and the 200000-key object.
    limits.maxValues = 100000;
    JSValueRef value = engine.evaluate(GetParam());
    try {
        ValueConverter(engine.context(), {}, limits).toNative(value);
    } catch (const ValueConversionException& failure) {
        EXPECT_FALSE(failure.message().empty());
    }
    EXPECT_EQ(engine.toNative("1 + 1"), NativeValue(2.0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExoticValueTest,
    ::testing::Values("new Proxy({}, { ownKeys() { throw new Error('no keys'); } })",
                      "new Proxy({ a: 1 }, { get() { throw new Error('no values'); } })",
                      "(() => { const r = Proxy.revocable({}, {}); r.revoke(); return r.proxy; })()",
                      "(() => { const r = Proxy.revocable([], {}); r.revoke(); return [r.proxy]; })()",
                      "new Proxy([1, 2], { get(t, k) { return k === 'length' ? 1e12 : t[k]; } })",
                      "({ get next() { const make = () => ({ get next() { return make(); } }); return make(); } })",
                      "({ get a() { delete this.b; return 1; }, b: 2 })", "new Uint8Array([1, 2, 3])",
                      "new ArrayBuffer(8)", "new Map([[1, 2]])", "/regex/g",
                      "Object.assign(Object.create(null), { x: 1 })", "'x'.repeat(1 << 20)",
                      "Object.fromEntries(Array.from({ length: 200000 }, (_, i) => ['k' + i, i]))",
                      "new Proxy(function f() {}, {})", "globalThis"));

// ValueFormatter must return non-empty text even when a value's keys or getters throw or its proxy
// is revoked, and the context must keep evaluating afterwards.
TEST(ValueFormatting, ExoticValuesPrintWithoutThrowing)
{
    Engine engine;
    for (const char* source : {"new Proxy({}, { ownKeys() { throw new Error('no keys'); } })",
                               "(() => { const r = Proxy.revocable({}, {}); r.revoke(); return r.proxy; })()",
                               "({ get a() { throw new Error('getter'); } })", "globalThis"}) {
        JSValueRef value = engine.evaluate(source);
        EXPECT_FALSE(platform::jsruntime::ValueFormatter::format(engine.context(), value).empty()) << source;
        EXPECT_EQ(engine.toNative("2 + 2"), NativeValue(4.0)) << source;
    }
}

} // namespace
