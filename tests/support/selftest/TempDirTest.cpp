/*
 * Tests TempDir: each instance makes a new directory under TMPDIR, named with the given prefix and
 * a dash, and removes it with everything inside, including read-only subdirectories. It also
 * checks writeFile and readFile: writing into a missing directory throws, and reading a missing
 * file gives an empty string. ScopedEnvironment sets TMPDIR for a single test and restores the old
 * value afterwards.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace plovex::testing {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        // old_ stays empty when the variable was unset, so the destructor can tell unset from
        // set-to-empty and unset it again.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TempDirTest, LivesUnderTMPDIR)
{
    // outer is made before TMPDIR changes, so it lives in the usual temporary location and gives
    // inner a place to go.
    TempDir outer("outer");
    ScopedEnvironment tmpdir("TMPDIR", outer.path().string());
    TempDir inner("inner");
    EXPECT_EQ(inner.path().parent_path(), outer.path());
    // rfind with position 0 only matches at the start, so this is a prefix check for "inner-".
    EXPECT_EQ(inner.path().filename().string().rfind("inner-", 0), 0u) << inner.path();
    EXPECT_TRUE(fs::is_directory(inner.path()));
}

TEST(TempDirTest, GoesWithEverythingInItEvenReadOnlyFolders)
{
    fs::path kept;
    {
        TempDir dir;
        kept = dir.path();
        fs::create_directories(dir.path() / "a" / "b");
        writeFile(dir.path() / "a" / "b" / "file", "x");
        // dir.write returns the path of the file it wrote, which readFile reads back.
        EXPECT_EQ(readFile(dir.write("bytes", {'1', '2'})), "12");
        // Without write permission on these directories their entries cannot be deleted, so the
        // destructor has to get past that to remove everything.
        fs::permissions(dir.path() / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(dir.path() / "a", fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDirTest, TwoAreNeverTheSame)
{
    TempDir first("same");
    TempDir second("same");
    EXPECT_NE(first.path(), second.path());
}

TEST(TempDirTest, WritingWhereNothingCanBeWrittenThrows)
{
    TempDir dir;
    EXPECT_THROW(writeFile(dir.path() / "missing" / "file", "x"), std::runtime_error);
    // readFile of a missing file gives an empty string, not an exception.
    EXPECT_EQ(readFile(dir.path() / "missing" / "file"), "");
}

} // namespace
} // namespace plovex::testing
