/*
 * Checks the HostException family: how name and code come from the dynamic type, how message joins
 * a reason with the reasons of host-exception causes, and how each concrete exception words its
 * reason. Causes are held as shared pointers to any std::exception, but only host-exception causes
 * add lines to the message. The last tests read the texts from several threads, copy and slice
 * exceptions, and capture a thrown exception as a shared cause.
 */
#include "modulehost/HostException.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "modulehost/ArgumentConversionException.h"
#include "modulehost/ConversionException.h"
#include "modulehost/DetailException.h"
#include "modulehost/FieldConversionException.h"
#include "modulehost/FunctionCallException.h"
#include "modulehost/InvalidArgumentCountException.h"
#include "modulehost/UnexpectedException.h"

namespace platform::modulehost {
namespace {

namespace sample {
// A derived exception with its own reason, used to show that name and code follow the most derived
// type.
class DiskFullError : public DetailException<std::string> {
public:
    using DetailException::DetailException;
    std::string reason() const override { return "disk full: " + detail(); }
};
// It has no overrides, so its code comes only from the derivation rule applied to "HTTPError".
class HTTPError : public HostException {};
} // namespace sample

// The separator placed before each cause's reason in a message; the arrow is written as a UTF-8
// escape.
const std::string arrow = "\n\u2192 Caused by: ";

TEST(HostException, NameIsTheDynamicTypesOwnName)
{
    const sample::DiskFullError error("sda");
    const HostException& base = error;
    // name is read through a base reference, yet it still gives the derived type's own name
    // without scopes.
    EXPECT_EQ(base.name(), "DiskFullError");
    EXPECT_EQ(base.code(), "ERR_DISK_FULL");
    EXPECT_EQ(sample::HTTPError().code(), "ERR_H_TT_P");
    EXPECT_EQ(HostException().name(), "HostException");
    // "HostException" loses its trailing "Exception", giving ERR_HOST.
    EXPECT_EQ(HostException().code(), "ERR_HOST");
}

// The second constructor argument is a code that is used as given instead of derived.
TEST(HostException, AGivenCodeWinsOverTheDerivedOne) { EXPECT_EQ(HostException({}, "E_CUSTOM").code(), "E_CUSTOM"); }

TEST(HostException, DetailExceptionKeepsDetailAndLocation)
{
    const SourceLocation where{"File.cpp", 12, "run()"};
    const DetailException<std::string> error("the detail", where);
    EXPECT_EQ(error.detail(), "the detail");
    EXPECT_EQ(error.reason(), "the detail");
    EXPECT_EQ(error.location(), where);
    EXPECT_EQ(error.cause(), nullptr);
    // With no cause, the message is the reason alone.
    EXPECT_EQ(error.message(), "the detail");
    EXPECT_EQ(error.code(), "ERR_DETAIL");

    const DetailException<int> numeric(7);
    EXPECT_EQ(numeric.detail(), 7);
    // When the detail is not a string, the reason falls back to the type's name.
    EXPECT_EQ(numeric.reason(), "DetailException<int>");
}

TEST(HostException, MessageAppendsOneLinePerHostCause)
{
    auto innermost = std::make_shared<ConversionException>(NativeValue(640.5), "Int");
    auto field = std::make_shared<FieldConversionException>(NativeValue(640.5), "width", "Int", innermost);
    // The argument index is zero-based, so 0 is reported as "1st".
    auto argument = std::make_shared<ArgumentConversionException>(0, "EncodeOptions", field);
    const FunctionCallException call("encode", argument);
    // Each link adds one line, outermost first, ending at the innermost ConversionException.
    EXPECT_EQ(call.message(), "Calling the 'encode' function has failed" + arrow +
                                  "The 1st argument cannot be cast to type EncodeOptions" + arrow +
                                  "Cannot cast '640.5' for field 'width' of type Int" + arrow +
                                  "Cannot convert '640.5' to Int");
    // The call takes the code of its direct cause, the argument conversion, rather than its own
    // code or the innermost one.
    EXPECT_EQ(call.code(), "ERR_ARGUMENT_CONVERSION");
    EXPECT_STREQ(call.what(), call.message().c_str());
}

TEST(HostException, ANonHostCauseAddsNoLine)
{
    // The arguments are reason, code and cause; the cause here is a plain std::runtime_error.
    const HostException error({}, std::nullopt, std::make_shared<std::runtime_error>("low level"));
    EXPECT_EQ(error.message(), error.reason());
    EXPECT_NE(error.cause(), nullptr);
    // cause keeps the runtime_error, but hostCause is null because it is not a HostException, so
    // the message gains no line.
    EXPECT_EQ(error.hostCause(), nullptr);
    // debugDescription still shows the non-host cause's text.
    EXPECT_NE(error.debugDescription().find("low level"), std::string::npos);
}

TEST(HostException, FunctionCallWithoutHostCauseUsesItsOwnCode)
{
    // With a null cause there is nothing to borrow a code from.
    EXPECT_EQ(FunctionCallException("f", nullptr).code(), "ERR_FUNCTION_CALL");
    EXPECT_EQ(FunctionCallException("f", nullptr).message(), "Calling the 'f' function has failed");
}

TEST(HostException, UnexpectedCarriesTheDescriptionAlone)
{
    const UnexpectedException error("The file could not be opened.\nSecond line");
    EXPECT_EQ(error.code(), "ERR_UNEXPECTED");
    EXPECT_EQ(error.message(), "The file could not be opened.\nSecond line");
}

TEST(HostException, ArgumentCountTexts)
{
    // A count of 1 takes the singular "argument" and "was"; every other count, zero included,
    // takes the plural.
    EXPECT_EQ(InvalidArgumentCountException(2, 1).message(), "Received 2 arguments, but 1 was expected");
    EXPECT_EQ(InvalidArgumentCountException(1, 2).message(), "Received 1 argument, but 2 were expected");
    EXPECT_EQ(InvalidArgumentCountException(0, 1).message(), "Received 0 arguments, but 1 was expected");
    EXPECT_EQ(InvalidArgumentCountException(0, 1).code(), "ERR_INVALID_ARGUMENT_COUNT");
}

TEST(HostException, ArgumentConversionUsesOrdinals)
{
    // Index 1 is the second argument, and index 10 the eleventh.
    EXPECT_EQ(ArgumentConversionException(1, "String", nullptr).reason(),
              "The 2nd argument cannot be cast to type String");
    EXPECT_EQ(ArgumentConversionException(10, "Int", nullptr).reason(), "The 11th argument cannot be cast to type Int");
}

TEST(HostException, MessageAndCodeAreTheSameEveryTime)
{
    const sample::DiskFullError error("sda");
    const std::string firstMessage = error.message();
    const std::string firstCode = error.code();
    const std::string firstName = error.name();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(error.message(), firstMessage);
        EXPECT_EQ(error.code(), firstCode);
        EXPECT_EQ(error.name(), firstName);
    }
    EXPECT_EQ(firstCode, "ERR_DISK_FULL");
    EXPECT_EQ(firstName, "DiskFullError");
}

// Eight threads read name, message and what from one shared exception at once, and all must see
// identical text.
TEST(HostException, KeptTextsAreSafeToReadFromManyThreads)
{
    auto cause = std::make_shared<sample::DiskFullError>("sda");
    const FunctionCallException error("write", cause);
    std::vector<std::thread> readers;
    std::vector<std::string> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&, i] { seen[i] = error.name() + "|" + error.message() + "|" + error.what(); });
    }
    for (auto& reader : readers) reader.join();
    for (const auto& text : seen) EXPECT_EQ(text, seen.front());
    // The cause's reason, built by DiskFullError, appears as the message's second line.
    EXPECT_EQ(seen.front(), "FunctionCallException|Calling the 'write' function has failed" + arrow +
                                "disk full: sda|Calling the 'write' function has failed" + arrow + "disk full: sda");
}

TEST(HostException, CopiesWorkOutTheirOwnTexts)
{
    const sample::DiskFullError error("sda");
    EXPECT_EQ(error.message(), "disk full: sda");
    // Copying into a plain HostException does not carry over the derived texts: the copy works out
    // its name and message from its own type.
    const HostException sliced(error); // NOLINT: slicing on purpose
    EXPECT_EQ(sliced.name(), "HostException");
    EXPECT_EQ(sliced.message(), "An unknown error occurred");
    const sample::DiskFullError copy(error);
    EXPECT_EQ(copy.message(), "disk full: sda");
}

TEST(HostException, SharedCurrentExceptionKeepsTheThrownObject)
{
    // A Cause is a shared pointer that shareCurrentException can fill.
    HostException::Cause cause;
    try {
        throw sample::DiskFullError("sdb");
    } catch (...) {
        // Called inside a catch block, where there is a current exception to share.
        cause = shareCurrentException();
    }
    ASSERT_NE(cause, nullptr);
    // The shared cause is the thrown DiskFullError itself, with its detail intact.
    auto* host = dynamic_cast<const sample::DiskFullError*>(cause.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->detail(), "sdb");

    try {
        throw 42;
    } catch (...) {
        // A thrown int gives a null cause.
        EXPECT_EQ(shareCurrentException(), nullptr);
    }
    EXPECT_EQ(shareException(nullptr), nullptr);
}

} // namespace
} // namespace platform::modulehost
