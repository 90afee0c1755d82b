/*
 * Tests how RuntimeHostDelegate finds the JavaScript bundle. bundleURL looks for main.jsbundle in
 * the main bundle. sourceURLForBridge uses the bridge's own URL when it has one and otherwise
 * falls back to bundleURL, for a null bridge too. A counting subclass shows that the fallback goes
 * through the overridable bundleURL and asks it only when needed. The last test checks that
 * rekeying launch options and turning them back into a platform dictionary keeps every key and
 * value.
 */
#include "app/RuntimeHostDelegate.h"
#include "app/LaunchOptionsRekeying.h"
#include "foundation/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plovex {
namespace {

using platform::foundation::URL;
using platform::runtimehost::RuntimeBridge;

// The test program's directory holds a main.jsbundle (copied there at build time).
URL expectedBundle()
{
    // Reading /proc/self/exe ties this to Linux; the expectation is that the main bundle is the
    // directory of the running test program.
    return URL::fileURLWithPath(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "main.jsbundle").string());
}

TEST(RuntimeHostDelegateTest, TheBundleQueryFindsMainJsbundleInTheMainBundle)
{
    RuntimeHostDelegate delegate;
    EXPECT_EQ(delegate.bundleURL(), expectedBundle());
}

TEST(RuntimeHostDelegateTest, TheSourceQueryPrefersTheBridgesBundleURL)
{
    RuntimeHostDelegate delegate;
    const URL elsewhere = *URL::fromString("file:///somewhere/else.jsbundle");
    const RuntimeBridge withURL(elsewhere);
    const RuntimeBridge withoutURL;
    EXPECT_EQ(delegate.sourceURLForBridge(&withURL), elsewhere);
    EXPECT_EQ(delegate.sourceURLForBridge(&withoutURL), expectedBundle());
    EXPECT_EQ(delegate.sourceURLForBridge(nullptr), expectedBundle());
}

class CountingDelegate : public RuntimeHostDelegate {
public:
    mutable int bundleQueries = 0;
    std::optional<URL> answer;
    std::optional<URL> bundleURL() const override
    {
        ++bundleQueries;
        return answer;
    }
};

TEST(RuntimeHostDelegateTest, AnOverriddenBundleQueryAnswersWhenTheBridgeHasNoURL)
{
    CountingDelegate delegate;
    const RuntimeBridge withoutURL;
    // With answer empty the fallback gives no URL at all: the empty optional is passed through
    // rather than replaced by a default.
    EXPECT_FALSE(delegate.sourceURLForBridge(&withoutURL));
    delegate.answer = URL::fromString("file:///override.jsbundle");
    EXPECT_EQ(delegate.sourceURLForBridge(&withoutURL), delegate.answer);
    // Two queries so far, one for each call made with a bridge that has no URL.
    EXPECT_EQ(delegate.bundleQueries, 2);
    const RuntimeBridge withURL(URL::fromString("file:///bridge.jsbundle"));
    EXPECT_EQ(delegate.sourceURLForBridge(&withURL), URL::fromString("file:///bridge.jsbundle"));
    EXPECT_EQ(delegate.bundleQueries, 2) << "the bundle query is not asked when the bridge has a URL";
}

TEST(LaunchOptionsRekeyingTest, CarriesEveryEntryAndConvertsBackToTheSameKeys)
{
    using platform::application::LaunchOptions;
    using platform::application::LaunchOptionsKey;
    // The cases include no entries, an empty key, and number and boolean values, so the conversion
    // may not drop, merge or retype entries.
    const LaunchOptions cases[] = {
        {},
        {{LaunchOptionsKey{"UIApplicationLaunchOptionsURLKey"}, "https://example.com/"}},
        {{LaunchOptionsKey{"a"}, 1.5}, {LaunchOptionsKey{"b"}, true}, {LaunchOptionsKey{""}, "empty key"}},
    };
    for (const auto& options : cases) {
        const auto rekeyed = rekeyLaunchOptions(options);
        EXPECT_EQ(rekeyed.size(), options.size());
        const auto dictionary = platformDictionary(rekeyed);
        ASSERT_EQ(dictionary.size(), options.size());
        for (const auto& [key, value] : options) EXPECT_EQ(dictionary.at(key.rawValue), value) << key.rawValue;
    }
}

} // namespace
} // namespace plovex
