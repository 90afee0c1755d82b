/*
 * Table tests for LaunchArguments::parse, which turns argc and argv into optional launch options
 * plus a list of problems, without stopping at the first problem. argv[0] is skipped. When a valid
 * --launch-url is given, the options hold exactly one entry, under launchOptionsURLKey, with the
 * URL as a string. When --launch-url is repeated, the last one wins, and an unknown argument is
 * reported without discarding a valid URL.
 */
#include "application/LaunchArguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::application {
namespace {

struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> url; // nullopt: no launch options at all
    std::vector<std::string> problems;
};

TEST(LaunchArgumentsTest, TableOfCommandLines)
{
    const Case cases[] = {
        {{"Plovex"}, std::nullopt, {}},
        {{"Plovex", "--launch-url", "https://example.com/x"}, "https://example.com/x", {}},
        {{"Plovex", "--launch-url", "a://one", "--launch-url", "b://two"}, "b://two", {}},
        {{"Plovex", "--launch-url"}, std::nullopt, {"'--launch-url' needs a URL"}},
        {{"Plovex", "--launch-url", "has space"}, std::nullopt, {"'--launch-url': not a URL: 'has space'"}},
        {{"Plovex", "-v", "--launch-url", "x://y"}, "x://y", {"unknown argument '-v'"}},
        {{"Plovex", ""}, std::nullopt, {"unknown argument ''"}},
    };
    for (const auto& c : cases) {
        // argc is the element count of the vector, which has no terminating null entry. A count of
        // zero with a null argv is tested on its own below.
        const auto parsed = LaunchArguments::parse(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(parsed.problems, c.problems);
        ASSERT_EQ(parsed.launchOptions.has_value(), c.url.has_value());
        if (c.url) {
            ASSERT_EQ(parsed.launchOptions->size(), 1u);
            const auto& value = parsed.launchOptions->at(launchOptionsURLKey);
            ASSERT_NE(value.getIf<std::string>(), nullptr);
            EXPECT_EQ(*value.getIf<std::string>(), *c.url);
        }
    }
}

TEST(LaunchArgumentsTest, NoArgumentVectorAtAll)
{
    const auto parsed = LaunchArguments::parse(0, nullptr);
    EXPECT_FALSE(parsed.launchOptions);
    EXPECT_TRUE(parsed.problems.empty());
}

} // namespace
} // namespace platform::application
