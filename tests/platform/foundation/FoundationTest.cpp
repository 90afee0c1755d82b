/*
 * Checks the foundation layer's error values, URL building and parsing, file removal and typed
 * dictionary reads. Error is checked both directly and after travelling through ErrorException,
 * whose what() must give the description unchanged. Each URL test pairs an input with the
 * components expected back, and every built file URL is also round-tripped through fromString. The
 * file-removal tests build each kind of file system entry in a fresh TempDir. They expect only
 * regular files and symbolic links to go; every other entry is left in place and its failure
 * reported.
 */
#include "foundation/Dictionary.h"
#include "foundation/Error.h"
#include "foundation/ErrorException.h"
#include "foundation/FileManager.h"
#include "foundation/URL.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::foundation::Dictionary;
using platform::foundation::Error;
using platform::foundation::ErrorException;
using platform::foundation::FileManager;
using platform::foundation::URL;

using plovex::testing::makeSocketFile;
using plovex::testing::TempDir;
using plovex::testing::writeFile;

TEST(ErrorTest, CarriesDomainCodeAndDescription)
{
    const Error error("test.domain", 7, "Something went wrong");
    EXPECT_EQ(error.domain, "test.domain");
    EXPECT_EQ(error.code, 7);
    EXPECT_EQ(error.localizedDescription(), "Something went wrong");
    // Error::posix is expected to add the system's text for the errno value after a colon, so
    // ENOENT turns "Cannot open /x" into "Cannot open /x: No such file or directory".
    EXPECT_EQ(Error::posix(ENOENT, "Cannot open /x").localizedDescription(),
              "Cannot open /x: No such file or directory");
}

TEST(ErrorTest, ExceptionKeepsTheErrorUnchanged)
{
    try {
        throw ErrorException(Error("d", 3, "text\nwith lines"));
    } catch (const std::exception& exception) {
        EXPECT_STREQ(exception.what(), "text\nwith lines");
        // A reference dynamic_cast throws std::bad_cast if the caught object is not an
        // ErrorException, and gtest reports that escaping exception as a failure.
        const auto& carried = dynamic_cast<const ErrorException&>(exception).error();
        EXPECT_EQ(carried.domain, "d");
        EXPECT_EQ(carried.code, 3);
    }
}

TEST(UrlTest, FileUrlsFromPaths)
{
    struct Case {
        std::string path, expectedPath, expectedString;
    };
    // Trailing slashes are dropped except on the root. Space, '#', '?' and '%' are percent-encoded
    // in the string while path() keeps them raw, and each non-ASCII byte becomes its own %XX
    // escape.
    const Case cases[] = {
        {"/tmp/out.mp4", "/tmp/out.mp4", "file:///tmp/out.mp4"},
        {"/tmp/dir/", "/tmp/dir", "file:///tmp/dir"},
        {"/", "/", "file:///"},
        {"/tmp/a b#c?d%e.mp4", "/tmp/a b#c?d%e.mp4", "file:///tmp/a%20b%23c%3Fd%25e.mp4"},
        {"/tmp/\xC3\xA9t\xC3\xA9", "/tmp/\xC3\xA9t\xC3\xA9", "file:///tmp/%C3%A9t%C3%A9"},
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURLWithPath(c.path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), c.expectedPath);
        EXPECT_EQ(url.absoluteString(), c.expectedString);
        // Parsing the built string must give back the unencoded path, so encoding and decoding
        // stay inverse for every case.
        const auto parsed = URL::fromString(url.absoluteString());
        ASSERT_TRUE(parsed) << c.path;
        EXPECT_EQ(parsed->path(), c.expectedPath);
    }
}

TEST(UrlTest, RelativePathsAreMadeAbsolute)
{
    const fs::path cwd = fs::current_path();
    EXPECT_EQ(URL::fileURLWithPath("out.mp4").path(), (cwd / "out.mp4").string());
    // An empty path resolves to the working directory itself, with no trailing separator added.
    EXPECT_EQ(URL::fileURLWithPath("").path(), cwd.string());
}

TEST(UrlTest, ParsesGeneralUrls)
{
    struct Case {
        std::string text, scheme, host, path, query, fragment;
        bool file;
    };
    // absoluteString must return the input text exactly, so user info, port, scheme case and
    // escapes are kept as written while path() is decoded (item%2042 gives "/item 42"). Both
    // "file" and "FILE" count as file URLs, with or without a localhost host.
    const Case cases[] = {
        {"https://example.com/a/b?x=1#top", "https", "example.com", "/a/b", "x=1", "top", false},
        {"https://user:pw@example.com:8080", "https", "example.com", "", "", "", false},
        {"http://[::1]:80/x", "http", "[::1]", "/x", "", "", false},
        {"myapp://open/item%2042", "myapp", "open", "/item 42", "", "", false},
        {"mailto:someone@example.com", "mailto", "", "someone@example.com", "", "", false},
        {"file:///tmp/x.png", "file", "", "/tmp/x.png", "", "", true},
        {"FILE://localhost/tmp/x.png", "FILE", "localhost", "/tmp/x.png", "", "", true},
        {"relative/path?q", "", "", "relative/path", "q", "", false},
    };
    for (const auto& c : cases) {
        const auto url = URL::fromString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
        EXPECT_EQ(url->isFileURL(), c.file) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(UrlTest, RefusesMalformedText)
{
    // The rejected inputs are: an empty string, a space in the host, bad or truncated percent
    // escapes, a newline, a non-numeric port, an unclosed IPv6 bracket, a raw non-ASCII byte,
    // angle brackets and an embedded NUL. The NUL case uses the length constructor because a plain
    // literal would stop at the NUL.
    for (const std::string& text : std::vector<std::string>{
             "", "https://exa mple.com", "https://x.com/%zz", "https://x.com/%4", "a\nb", "https://x.com:80a/",
             "https://[::1/", "https://x.com/\xC3\xA9", "<x>", std::string("a\0b", 3)}) {
        EXPECT_FALSE(URL::fromString(text)) << text;
    }
}

TEST(FileManagerTest, RemovesFilesAndLinksButNeverDirectories)
{
    TempDir dir;
    const fs::path file = dir.path() / "old.mp4";
    const fs::path target = dir.path() / "target.txt";
    const fs::path link = dir.path() / "link.mp4";
    const fs::path directory = dir.path() / "folder.mp4";
    writeFile(file, "old");
    writeFile(target, "keep");
    fs::create_symlink(target, link);
    fs::create_directory(directory);
    writeFile(directory / "inner.txt", "keep");
    // An empty directory with a media file name, so removal must refuse a directory even when it
    // holds nothing.
    fs::create_directory(dir.path() / "empty.mp4");

    auto& manager = FileManager::defaultManager();
    Error error;
    EXPECT_TRUE(manager.removeItemAtURL(URL::fileURLWithPath(file.string()), &error));
    // symlink_status does not follow links, so any entry left behind at the path, even a dangling
    // link, would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));

    // Called without an Error pointer, so the out-parameter is optional. Only the link goes; its
    // target must still exist afterwards.
    EXPECT_TRUE(manager.removeItemAtURL(URL::fileURLWithPath(link.string())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(target));

    for (const fs::path& kept : {directory, dir.path() / "empty.mp4"}) {
        EXPECT_FALSE(manager.removeItemAtURL(URL::fileURLWithPath(kept.string()), &error));
        // Each directory, full or empty, must fail with EISDIR and the message "Cannot remove
        // <path>: Is a directory", and must still exist afterwards.
        EXPECT_EQ(error.code, EISDIR);
        EXPECT_EQ(error.localizedDescription(), "Cannot remove " + kept.string() + ": Is a directory");
        EXPECT_TRUE(fs::is_directory(kept));
    }
    EXPECT_TRUE(fs::exists(directory / "inner.txt"));

    EXPECT_FALSE(manager.removeItemAtURL(URL::fileURLWithPath((dir.path() / "missing").string()), &error));
    EXPECT_EQ(error.code, ENOENT);
    // A non-file URL and a path with an embedded NUL must both be refused.
    EXPECT_FALSE(manager.removeItemAtURL(*URL::fromString("https://example.com/x"), &error));
    EXPECT_FALSE(manager.removeItemAtURL(URL::fileURLWithPath(file.string() + std::string(1, '\0') + "x")));
}

TEST(FileManagerTest, RemovesOnlyRegularFilesAndSymbolicLinks)
{
    TempDir dir;
    const fs::path target = dir.path() / "target.txt";
    const fs::path folder = dir.path() / "folder";
    const fs::path fifoTarget = dir.path() / "fifo-target";
    writeFile(target, "keep");
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifoTarget.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make; // false: this kind of file cannot be made here
        bool removed;
    };
    // Links are removed whatever they point at, including a directory, a FIFO or nothing at all.
    // Every other kind of entry is kept. mknod for a device node usually needs privileges, so that
    // case may be skipped.
    const Case cases[] = {
        {"regular file", [](const fs::path& p) { return writeFile(p, "old"), true; }, true},
        {"link to a file", [&](const fs::path& p) { return fs::create_symlink(target, p), true; }, true},
        {"link to a directory", [&](const fs::path& p) { return fs::create_directory_symlink(folder, p), true; }, true},
        {"link to a FIFO", [&](const fs::path& p) { return fs::create_symlink(fifoTarget, p), true; }, true},
        {"dangling link", [&](const fs::path& p) { return fs::create_symlink(dir.path() / "missing", p), true; }, true},
        {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, false},
        {"Unix socket", [](const fs::path& p) { return makeSocketFile(p), true; }, false},
        {"device node", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         false},
        {"directory", [](const fs::path& p) { return fs::create_directory(p); }, false},
    };
    auto& manager = FileManager::defaultManager();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own name (out-0.mp4, out-1.mp4, …), so an entry that is kept never
        // collides with the next case.
        const fs::path path = dir.path() / ("out-" + std::to_string(index++) + ".mp4");
        if (!c.make(path)) {
            std::cout << "cannot make a " << c.name << " here; case skipped\n";
            continue;
        }
        // The type is read without following links, so it can be compared unchanged after a
        // refused removal.
        const auto type = fs::symlink_status(path).type();
        ASSERT_NE(type, fs::file_type::not_found);
        Error error;
        EXPECT_EQ(manager.removeItemAtURL(URL::fileURLWithPath(path.string()), &error), c.removed);
        if (c.removed) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
            continue;
        }
        EXPECT_EQ(fs::symlink_status(path).type(), type) << "left as it was";
        // rfind at position 0 tests that the message starts with the prefix; the reason after the
        // colon differs by entry type.
        EXPECT_EQ(error.localizedDescription().rfind("Cannot remove " + path.string() + ": ", 0), 0u)
            << error.localizedDescription();
    }
    // The link targets must survive every removal above: the FIFO, the directory and the file with
    // its contents.
    EXPECT_EQ(fs::symlink_status(fifoTarget).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(folder));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST(DictionaryTest, TypedReads)
{
    Dictionary inner;
    inner.set("rate", std::int64_t{8000000});
    Dictionary settings;
    settings.set("codec", std::string("H.264"));
    settings.set("width", std::int64_t{640});
    settings.set("scale", 1.5);
    settings.set("inner", inner);
    EXPECT_EQ(settings.size(), 4u);
    EXPECT_EQ(settings.string("codec"), "H.264");
    EXPECT_EQ(settings.integer("width"), 640);
    // integer() gives nothing for a string or a double, so typed reads never convert between value
    // types.
    EXPECT_FALSE(settings.integer("codec"));
    EXPECT_FALSE(settings.integer("scale"));
    EXPECT_FALSE(settings.string("missing"));
    ASSERT_TRUE(settings.dictionary("inner"));
    // A nested Dictionary is read back through dictionary(), and its own entries keep their types.
    EXPECT_EQ(settings.dictionary("inner")->integer("rate"), 8000000);
    EXPECT_FALSE(settings.dictionary("width"));
}
