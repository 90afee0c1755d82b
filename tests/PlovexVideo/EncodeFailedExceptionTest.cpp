/*
 * Tests EncodeFailedException and how it reaches JavaScript through AsyncFunction. Its message and
 * reason are a fixed prefix plus the detail byte for byte, with a fixed code, a fixed name and no
 * cause. throwEncodeFailed records a source location from the line number it is given, and that
 * location stays out of the message and code that JavaScript sees. A plain platform ErrorException
 * passes through with only its description and ERR_UNEXPECTED, with no prefix and no function-call
 * line.
 */
#include "PlovexVideo/EncodeFailedException.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/Error.h"
#include "foundation/ErrorException.h"
#include "modulehost/AsyncFunction.h"

namespace plovex {
namespace {

using namespace platform::modulehost;

const std::string prefix = "Plovex video encode failed: ";
const std::string callLine = "Calling the 'encode' function has failed\n\u2192 Caused by: ";

// Builds an "encode" function whose body runs `thrower`, calls it with one string and no host
// context, and blocks on the promise until the result callback fires. `settled` is captured by
// reference, which holds only because get() waits before this frame returns.
CallResult encodeThrowing(std::function<void()> thrower)
{
    auto function = AsyncFunction("encode", [thrower](const std::string&) -> std::string {
        thrower();
        return "unreachable";
    });
    std::promise<CallResult> settled;
    function.call({"ignored"}, nullptr, [&settled](CallResult result) { settled.set_value(std::move(result)); });
    return settled.get_future().get();
}

class EncodeFailedDetails : public testing::TestWithParam<std::string> {};

TEST_P(EncodeFailedDetails, KeepTheDetailUnchanged)
{
    const std::string& detail = GetParam();
    const EncodeFailedException error(detail, {"PlovexVideo/PlovexVideoModule", 39, "encode(_:)"});
    EXPECT_EQ(error.detail(), detail);
    EXPECT_EQ(error.reason(), prefix + detail);
    EXPECT_EQ(error.message(), prefix + detail);
    EXPECT_EQ(error.code(), "ERR_ENCODE_FAILED");
    EXPECT_EQ(error.name(), "EncodeFailedException");
    EXPECT_EQ(error.cause(), nullptr);
}

TEST_P(EncodeFailedDetails, ReachJavaScriptUnderTheFunctionCallFailure)
{
    const std::string detail = GetParam();
    // The second argument becomes the line of the stored location, as the 97 in
    // CarriesItsSourceLocation shows.
    const CallResult result = encodeThrowing([detail] { throwEncodeFailed(detail, 146); });
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.error().code, "ERR_ENCODE_FAILED");
    EXPECT_EQ(result.error().message, callLine + prefix + detail);
}

// Each detail must come through unchanged, both in the exception and in the wrapped JavaScript
// message. The details include an empty string, whitespace, quotes and non-ASCII text.
INSTANTIATE_TEST_SUITE_P(Details, EncodeFailedDetails,
                         testing::Values("nothing to encode", "cannot read file:///tmp/a.png",
                                         "writer rejected the video input", "cannot append frame 4",
                                         "",                                 // trailing blank kept
                                         "first line\nsecond line\r\n\tend", // line breaks unchanged
                                         "  spaced  ", "quotes ' \" and \u2192 arrows"));

TEST(EncodeFailedException, CarriesItsSourceLocation)
{
    try {
        throwEncodeFailed("no pixel buffer pool", 97);
        FAIL() << "no throw";
    } catch (const EncodeFailedException& error) {
        EXPECT_EQ(error.location(), (SourceLocation{"PlovexVideo/PlovexVideoModule", 97, "encode(_:)"}));
        EXPECT_EQ(error.code(), "ERR_ENCODE_FAILED");
    }
}

TEST(EncodeFailedException, LocationNeverReachesJavaScript)
{
    const CallResult result = encodeThrowing([] { throwEncodeFailed("writer did not finish", 158); });
    // Neither the file name nor the line number may appear in the message or code that JavaScript
    // gets.
    EXPECT_EQ(result.error().message.find("PlovexVideoModule"), std::string::npos);
    EXPECT_EQ(result.error().message.find("158"), std::string::npos);
    EXPECT_EQ(result.error().code.find("158"), std::string::npos);
}

TEST(EncodeFailedException, MessageAndCodeAreStable)
{
    const EncodeFailedException error("cannot start writing", {"PlovexVideo/PlovexVideoModule", 82, "encode(_:)"});
    const std::string message = error.message();
    const std::string code = error.code();
    EXPECT_EQ(code, "ERR_ENCODE_FAILED");
    EXPECT_EQ(error.message(), message);
    EXPECT_EQ(error.code(), code);
    EXPECT_STREQ(error.what(), message.c_str());

    // Six threads read name, message and code at once. Each joined string must match the values
    // read on this thread.
    std::vector<std::thread> readers;
    std::vector<std::string> seen(6);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&, i] { seen[i] = error.name() + error.message() + error.code(); });
    }
    for (auto& reader : readers) reader.join();
    for (const auto& text : seen) EXPECT_EQ(text, "EncodeFailedException" + message + "ERR_ENCODE_FAILED");
}

TEST(EncodeFailedException, AWriterErrorReachesJavaScriptAlone)
{
    const std::string description = "The file \u201cout.mp4\u201d couldn\u2019t be saved.\nPermission denied";
    const CallResult result = encodeThrowing([&description] {
        // A posix error with code 13 that is not an EncodeFailedException, so no encode prefix may
        // be added.
        throw platform::foundation::ErrorException(platform::foundation::Error("platform.posix", 13, description));
    });
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.error().code, "ERR_UNEXPECTED");
    EXPECT_EQ(result.error().message, description);
    EXPECT_EQ(result.error().message.find(prefix), std::string::npos);
    EXPECT_EQ(result.error().message.find("Calling the"), std::string::npos);
}

} // namespace
} // namespace plovex
