/*
 * Table tests for parseEventLine, which turns one text line into a three-way result: an
 * ApplicationEvent, a BlankEventLine, or a std::string that says why the line cannot be used. Each
 * test first ASSERTs which alternative the variant holds, so std::get never reaches the wrong one,
 * and then compares the value. Together the cases fix the contract: leading and trailing spaces,
 * tabs and a carriage return are trimmed, event names must match exactly in lower case, and each
 * event checks its own argument count.
 */
#include "application/ApplicationEvent.h"

#include <gtest/gtest.h>

namespace platform::application {
namespace {

using Kind = ApplicationEvent::Kind;

// Pairs an input line with the event it must parse to. After the kind, the event's fields are the
// URL, the activity type and the optional web page URL, in that order.
struct GoodLine {
    const char* line;
    ApplicationEvent event;
};

TEST(ApplicationEventTest, ParsesEveryEvent)
{
    const GoodLine cases[] = {
        {"open-url https://example.com/a?b=c#d", {Kind::openURL, "https://example.com/a?b=c#d", {}, {}}},
        {"  open-url\tplovex://x  ", {Kind::openURL, "plovex://x", {}, {}}},
        {"continue-activity NSUserActivityTypeBrowsingWeb https://example.com/p",
         {Kind::continueActivity, {}, "NSUserActivityTypeBrowsingWeb", "https://example.com/p"}},
        {"continue-activity com.example.reading", {Kind::continueActivity, {}, "com.example.reading", std::nullopt}},
        {"become-active", {Kind::becomeActive, {}, {}, {}}},
        {"resign-active", {Kind::resignActive, {}, {}, {}}},
        {"enter-background", {Kind::enterBackground, {}, {}, {}}},
        {"enter-foreground", {Kind::enterForeground, {}, {}, {}}},
        {"memory-warning", {Kind::memoryWarning, {}, {}, {}}},
        {"terminate\r", {Kind::terminate, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseEventLine(c.line);
        ASSERT_TRUE(std::holds_alternative<ApplicationEvent>(parsed)) << c.line;
        EXPECT_EQ(std::get<ApplicationEvent>(parsed), c.event) << c.line;
    }
}

// A line of only whitespace, a lone carriage return included, yields BlankEventLine rather than an
// error message, so a caller can skip it without reporting anything.
TEST(ApplicationEventTest, BlankLinesAreNothing)
{
    for (const char* line : {"", "   ", "\t", "\r"})
        EXPECT_TRUE(std::holds_alternative<BlankEventLine>(parseEventLine(line))) << '"' << line << '"';
}

struct BadLine {
    const char* line;
    const char* message;
};

// The messages are compared whole, so any change in their wording must be made here too. When the
// argument count is right but the URL fails validation, the offending text is quoted back instead
// of the count message.
TEST(ApplicationEventTest, UnusableLinesSayWhy)
{
    const BadLine cases[] = {
        {"bogus", "unknown event 'bogus'"},
        {"Terminate", "unknown event 'Terminate'"},
        {"open-url", "'open-url' takes one URL"},
        {"open-url a b", "'open-url' takes one URL"},
        {"open-url not<a>url", "not a URL: 'not<a>url'"},
        {"continue-activity", "'continue-activity' takes an activity type and an optional web page URL"},
        {"continue-activity a b c", "'continue-activity' takes an activity type and an optional web page URL"},
        {"continue-activity a %zz", "not a URL: '%zz'"},
        {"terminate now", "'terminate' takes no argument"},
        {"memory-warning 1", "'memory-warning' takes no argument"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseEventLine(c.line);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.line;
        EXPECT_EQ(std::get<std::string>(parsed), c.message) << c.line;
    }
}

} // namespace
} // namespace platform::application
