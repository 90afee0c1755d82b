/*
 * Checks Bundle against a temporary tree: Sample.app holds a few files and a nested directory, and
 * a file sits next to it outside. The tests cover the main bundle as the executable's directory,
 * cached on later calls, and names that drop an ".app" suffix. They also check that only existing
 * directories become bundles, that resource lookup stays inside the bundle's own directory, that
 * NUL bytes are rejected, that equality follows the directory a path names, and that there are no
 * framework bundles.
 */
#include "foundation/Bundle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = temp_.path();
        directory_ = root_ / "Sample.app";
        // Creates Sample.app and its nested subdirectory in one call.
        fs::create_directories(directory_ / "nested");
        for (const char* name : {"main.jsbundle", "main.js", "notes", "nested/inner.txt"})
            std::ofstream(directory_ / name) << "x";
        // A file outside the bundle, for the traversal cases to reach for.
        std::ofstream(root_ / "outside.txt") << "x";
    }
    plovex::testing::TempDir temp_{"bundle-test"};
    fs::path root_;
    fs::path directory_;
};

TEST_F(BundleTest, MainBundleIsTheExecutablesDirectory)
{
    const auto main = Bundle::mainBundle();
    ASSERT_NE(main, nullptr);
    // /proc/self/exe is a link to the running executable; its parent is the expected bundle path.
    EXPECT_EQ(fs::path(main->bundlePath()), fs::read_symlink("/proc/self/exe").parent_path());
    // A second call returns the same pointer, not just an equal bundle.
    EXPECT_EQ(Bundle::mainBundle(), main);
}

TEST_F(BundleTest, NameDropsTheAppSuffix)
{
    const auto bundle = Bundle::bundleWithPath(directory_.string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->bundleName(), "Sample");
    // Without an ".app" suffix, the name is the directory's whole file name.
    EXPECT_EQ(Bundle::bundleWithPath(root_.string())->bundleName(), root_.filename().string());
}

TEST_F(BundleTest, OnlyDirectoriesAreBundles)
{
    // A regular file, a missing path and an empty string all yield no bundle.
    EXPECT_EQ(Bundle::bundleWithPath((directory_ / "main.js").string()), nullptr);
    EXPECT_EQ(Bundle::bundleWithPath((root_ / "missing").string()), nullptr);
    EXPECT_EQ(Bundle::bundleWithPath(""), nullptr);
}

struct ResourceCase {
    const char* name;
    const char* extension;
    // nullopt means the lookup must fail; otherwise, the file's name inside directory_.
    std::optional<const char*> found;
};

TEST_F(BundleTest, FindsResourcesByNameAndExtensionInItsOwnDirectoryOnly)
{
    const auto bundle = Bundle::bundleWithPath(directory_.string());
    // Names and extensions must match exactly, an empty extension means no dot, and any dot-only
    // name, separator or traversal must find nothing, even where the file exists.
    const ResourceCase cases[] = {
        {"main", "jsbundle", "main.jsbundle"},
        {"main", "js", "main.js"},
        {"notes", "", "notes"},
        {"main", "bundle", std::nullopt},
        {"Main", "jsbundle", std::nullopt},
        {"other", "jsbundle", std::nullopt},
        {"", "jsbundle", std::nullopt},
        {".", "", std::nullopt},
        {"..", "", std::nullopt},
        {"../outside", "txt", std::nullopt},
        {"nested/inner", "txt", std::nullopt},
        {"main", "js/../main", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = bundle->URLForResource(c.name, c.extension);
        SCOPED_TRACE(std::string(c.name) + "." + c.extension);
        ASSERT_EQ(url.has_value(), c.found.has_value());
        if (url) {
            EXPECT_TRUE(url->isFileURL());
            EXPECT_EQ(fs::path(url->path()), directory_ / *c.found);
        }
    }
}

TEST_F(BundleTest, ANameHoldingANulNamesNothing)
{
    // A single NUL byte. A lookup cut short at the NUL would find Sample.app or main.jsbundle.
    const std::string nul(1, '\0');
    EXPECT_EQ(Bundle::bundleWithPath(directory_.string() + nul + "x"), nullptr);
    const auto bundle = Bundle::bundleWithPath(directory_.string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_FALSE(bundle->URLForResource("main" + nul + "x", "jsbundle"));
    EXPECT_FALSE(bundle->URLForResource("main", "jsbundle" + nul + "x"));
    EXPECT_FALSE(bundle->URLForResource("notes" + nul, ""));
}

TEST_F(BundleTest, EqualWhenTheyStandForTheSameDirectory)
{
    const auto a = Bundle::bundleWithPath(directory_.string());
    // Through nested/.. this names the same directory as a, so it must compare and hash the same.
    const auto b = Bundle::bundleWithPath((root_ / "Sample.app" / "nested" / "..").string());
    const auto other = Bundle::bundleWithPath(root_.string());
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*other));
}

TEST_F(BundleTest, NoFrameworkBundlesAreLoaded) { EXPECT_TRUE(Bundle::allFrameworks().empty()); }

} // namespace
} // namespace platform::foundation
