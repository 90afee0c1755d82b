/*
 * Tests makeSocketFile, which leaves a socket file at a path and throws if one already exists
 * there or the name is too long. It also tests FifoWatchdog, which opens the given end of a FIFO
 * after a delay so that an open waiting on the other end can return. stop() reports whether the
 * watchdog had to do that, and it returns at once even with a long limit.
 */
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

namespace plovex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(NonRegularFilesTest, ASocketFileStaysAndAnotherCannotTakeItsPlace)
{
    TempDir dir;
    const fs::path path = dir.path() / "socket";
    makeSocketFile(path);
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::socket);
    EXPECT_THROW(makeSocketFile(path), std::system_error);
    // A 200-byte name cannot fit in a Unix socket address path, so creation fails with
    // length_error before touching the filesystem.
    EXPECT_THROW(makeSocketFile(dir.path() / std::string(200, 's')), std::length_error);
}

TEST(NonRegularFilesTest, AWatchdogOpensTheOtherEndOfAFifoThatAnOpenWaitsFor)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoWatchdog watchdog(fifo, O_RDONLY, 100ms);
    // A write-only open of a FIFO blocks until a reader opens it; here the watchdog's read open
    // after 100 ms is what lets it return.
    const int writer = ::open(fifo.c_str(), O_WRONLY); // waits for a reader
    EXPECT_GE(writer, 0);
    if (writer >= 0) ::close(writer);
    EXPECT_TRUE(watchdog.stop());
}

TEST(NonRegularFilesTest, AWatchdogStoppedInTimeStaysQuiet)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoWatchdog watchdog(fifo, O_RDONLY, 1h); // stop() must not wait for the limit
    EXPECT_FALSE(watchdog.stop());
    EXPECT_FALSE(watchdog.stop()) << "a second stop changes nothing";
    // No reader came: a writer that does not wait finds none.
    EXPECT_EQ(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK), -1);
    // POSIX gives ENXIO for a non-blocking write open of a FIFO with no reader, which proves the
    // watchdog never opened its end.
    EXPECT_EQ(errno, ENXIO);
}

} // namespace
} // namespace plovex::testing
