// The JavaScript-value -> EncodeOptions conversion from arbitrary native value trees.
// Each input decodes into a tree; the conversion must either give the record that the
// field rules predict or throw the host's conversion failure for the first refused field.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "PlovexVideo/EncodeOptions.h"
#include "modulehost/ConversionException.h"
#include "modulehost/FieldConversionException.h"
#include "modulehost/HostContext.h"
#include "modulehost/HostException.h"
#include "modulehost/NativeValue.h"

namespace {

using namespace platform::modulehost;
using plovex::EncodeOptions;

// From this depth on, decodeValue picks only kinds 0 to 4, so lists and dictionaries stop nesting.
constexpr int kMaxDepth = 6;
// These are the exact field names plus near-misses that differ in case, spelling or a trailing
// space. Because each key is read through const char*, the last entry ends at its embedded NUL.
const char* const kKeys[] = {"outPath", "width", "height",   "fps", "bitRate", "images",
                             "frames",  "Width", "bit_rate", "",    "frames ", "images\0x"};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_encode_options: %s\n", what.c_str());
    std::abort();
}

double decodeNumber(FuzzedDataProvider& in)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Edge values include ones on both sides of the int64 bounds that asInt tests, and values with
    // a fraction.
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               inf,
                               -inf,
                               0.0,
                               -0.0,
                               0.5,
                               640.0,
                               640.5,
                               -5.0,
                               30.0,
                               8000000.0,
                               9223372036854775808.0,
                               -9223372036854775808.0,
                               9223372036854774784.0,
                               2147483648.0,
                               1e308,
                               -1e-308};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return in.PickValueInArray(specials);
    case 1:
        return static_cast<double>(in.ConsumeIntegral<std::int32_t>());
    default:
        return in.ConsumeFloatingPoint<double>();
    }
}

// Half of the texts come from kKeys, so random dictionaries often hit real fields.
std::string decodeText(FuzzedDataProvider& in)
{
    if (in.ConsumeBool()) {
        return std::string(in.PickValueInArray(kKeys));
    }
    return in.ConsumeRandomLengthString(24);
}

// Declared ahead because decodeList and decodeDictionary recurse into it.
NativeValue decodeValue(FuzzedDataProvider& in, int depth);

List decodeList(FuzzedDataProvider& in, int depth)
{
    List list;
    const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        list.push_back(decodeValue(in, depth + 1));
    }
    return list;
}

Dictionary decodeDictionary(FuzzedDataProvider& in, int depth)
{
    Dictionary dictionary;
    const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 9);
    for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        std::string key = decodeText(in);
        // A repeated key keeps its last value, and that value is the one predict sees.
        dictionary.insert_or_assign(std::move(key), decodeValue(in, depth + 1));
    }
    return dictionary;
}

NativeValue decodeValue(FuzzedDataProvider& in, int depth)
{
    const int kind = in.ConsumeIntegralInRange<int>(0, depth >= kMaxDepth ? 4 : 9);
    switch (kind) {
    case 0:
        return NativeValue{};
    case 1:
        return NativeValue{in.ConsumeBool()};
    case 2:
    case 3:
        return NativeValue{decodeNumber(in)};
    case 4:
        return NativeValue{decodeText(in)};
    case 5:
    case 6:
        return NativeValue{decodeList(in, depth)};
    case 7:
        return NativeValue{decodeDictionary(in, depth)};
    case 8:
        // Neither a null object nor a callable satisfies any field rule.
        return in.ConsumeBool() ? NativeValue{NullObject{}} : NativeValue{Callable{nullptr, "f"}};
    default:
        // This passes an EncodeOptions record itself as a value. At the top level, convert must
        // hand back this same object.
        return NativeValue{std::static_pointer_cast<Record>(EncodeOptions::makeDefault())};
    }
}

// The field rules, written out independently of the host's converters.
std::optional<std::string> asText(const NativeValue& v)
{
    if (const auto* s = v.getIf<std::string>()) return *s;
    return std::nullopt;
}
// Only finite whole doubles in [-2^63, 2^63) pass. For example, 640.5 fails (trunc 640 != 640.5),
// 9223372036854775808.0 fails, -9223372036854775808.0 passes and -0.0 gives 0. A non-double value
// such as a bool or text gives nullopt.
std::optional<std::int64_t> asInt(const NativeValue& v)
{
    const auto* d = v.getIf<double>();
    constexpr double limit = 9223372036854775808.0;
    if (!d || !std::isfinite(*d) || std::trunc(*d) != *d || *d < -limit || *d >= limit) return std::nullopt;
    return static_cast<std::int64_t>(*d);
}
// Any double passes, NaN and infinities included.
std::optional<double> asDouble(const NativeValue& v)
{
    if (const auto* d = v.getIf<double>()) return *d;
    return std::nullopt;
}
// A List converts element by element and fails at the first bad element. An empty List gives an
// empty vector, and any other value becomes a one-element list.
template <class E, class F>
std::optional<std::vector<E>> asList(const NativeValue& v, F element)
{
    std::vector<E> out;
    if (const auto* list = v.getIf<List>()) {
        for (const auto& item : *list) {
            auto converted = element(item);
            if (!converted) return std::nullopt;
            out.push_back(std::move(*converted));
        }
        return out;
    }
    auto converted = element(v);
    if (!converted) return std::nullopt;
    out.push_back(std::move(*converted));
    return out;
}
// Each outer item becomes one frame. For example, a List [1, 2] gives {{1}, {2}}, and a bare 3
// gives {{3}}.
std::optional<std::vector<std::vector<double>>> asFrames(const NativeValue& v)
{
    return asList<std::vector<double>>(v, [](const NativeValue& f) { return asList<double>(f, asDouble); });
}

// NaN matches NaN, and signs must agree, so 0.0 and -0.0 count as different.
bool sameDoubles(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t j = 0; j < a[i].size(); ++j) {
            const double x = a[i][j], y = b[i][j];
            if (!(x == y || (std::isnan(x) && std::isnan(y))) || std::signbit(x) != std::signbit(y)) return false;
        }
    }
    return true;
}

// Fills `expected` by the rules; returns the key of the first refused field.
std::optional<std::string> predict(const Dictionary& d, EncodeOptions& expected)
{
    const auto entry = [&](const char* key) -> const NativeValue* {
        const auto it = d.find(key);
        return it == d.end() ? nullptr : &it->second;
    };
    // Fields are checked in this order: outPath, the four integers, images, then frames. The first
    // one refused is the key that convert must report.
    if (const auto* v = entry("outPath")) {
        auto t = asText(*v);
        if (!t) return "outPath";
        expected.setOutPath(*t);
    }
    // Each integer field has the same rule and differs only in the setter called through its
    // member pointer.
    const std::pair<const char*, void (EncodeOptions::*)(std::int64_t)> ints[] = {
        {"width", &EncodeOptions::setWidth},
        {"height", &EncodeOptions::setHeight},
        {"fps", &EncodeOptions::setFps},
        {"bitRate", &EncodeOptions::setBitRate}};
    for (const auto& [key, setter] : ints) {
        if (const auto* v = entry(key)) {
            auto i = asInt(*v);
            if (!i) return key;
            (expected.*setter)(*i);
        }
    }
    if (const auto* v = entry("images")) {
        auto list = asList<std::string>(*v, asText);
        if (!list) return "images";
        expected.setImages(*list);
    }
    if (const auto* v = entry("frames")) {
        auto frames = asFrames(*v);
        if (!frames) return "frames";
        expected.setFrames(*frames);
    }
    return std::nullopt;
}

void checkSame(const EncodeOptions& got, const EncodeOptions& want)
{
    if (got.outPath() != want.outPath() || got.width() != want.width() || got.height() != want.height() ||
        got.fps() != want.fps() || got.bitRate() != want.bitRate() || got.images() != want.images() ||
        !sameDoubles(got.frames(), want.frames())) {
        fail("the record differs from the values the rules give");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // One input in eight decodes an arbitrary value at the top level; the rest decode a
    // dictionary.
    const NativeValue value =
        in.ConsumeIntegralInRange<int>(0, 7) == 0 ? decodeValue(in, 0) : NativeValue{decodeDictionary(in, 0)};
    const auto context = HostContext::create();
    const auto* dictionary = value.getIf<Dictionary>();
    // Expected starts from the defaults, so an absent key leaves its default in place.
    auto expected = EncodeOptions::makeDefault();
    std::optional<std::string> refusedKey;
    if (dictionary) {
        refusedKey = predict(*dictionary, *expected);
    }

    std::shared_ptr<EncodeOptions> record;
    try {
        record = EncodeOptions::convert(value, context);
    } catch (const FieldConversionException& e) {
        // A field failure is allowed only for a dictionary the rules refuse. It must name the same
        // key, its reason must start with "Cannot cast '", it must have a non-empty code, and it
        // must carry a host cause.
        if (!dictionary || !refusedKey) fail("refused a value the rules take: " + e.message());
        if (e.key() != *refusedKey) fail("reported field '" + e.key() + "', expected '" + *refusedKey + "'");
        if (e.reason().rfind("Cannot cast '", 0) != 0 || e.code().empty() || !e.hostCause()) {
            fail("malformed field conversion failure: " + e.message());
        }
        return 0;
    } catch (const ConversionException& e) {
        // Refusal of the whole value is allowed only for non-dictionaries that are not
        // EncodeOptions records, and its message must name the target type.
        if (dictionary) fail("a dictionary was refused as a whole: " + e.message());
        if (const auto* r = value.getIf<std::shared_ptr<Record>>(); r && std::dynamic_pointer_cast<EncodeOptions>(*r)) {
            fail("an EncodeOptions record was refused");
        }
        if (e.message().find("to EncodeOptions") == std::string::npos) fail("bad text: " + e.message());
        return 0;
    } catch (const std::exception& e) {
        fail(std::string("unexpected exception: ") + e.what());
    }
    if (!record) fail("no record and no failure");
    if (dictionary) {
        if (refusedKey) fail("took a value the rules refuse, field " + *refusedKey);
        checkSame(*record, *expected);
    } else if (const auto* r = value.getIf<std::shared_ptr<Record>>(); !r || r->get() != record.get()) {
        fail("a non-dictionary value became a record other than itself");
    }

    // Back to a dictionary and in again gives the same record.
    const NativeValue back =
        EncodeOptions::convertResult(NativeValue{std::static_pointer_cast<Record>(record)}, context);
    const auto* backDictionary = back.getIf<Dictionary>();
    if (!backDictionary || backDictionary->size() != 7) fail("record to dictionary lost fields");
    (void)describe(back);
    try {
        // Converting the record's own dictionary must give a record equal to the record it came
        // from.
        checkSame(*EncodeOptions::convert(back, context), *record);
    } catch (const HostException& e) {
        fail("the record's own dictionary was refused: " + e.message());
    }
    return 0;
}
