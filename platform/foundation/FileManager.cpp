#include "foundation/FileManager.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::foundation {
namespace {

bool fail(Error* error, Error value)
{
    if (error) *error = std::move(value);
    return false;
}

} // namespace

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

bool FileManager::removeItemAtURL(const URL& url, Error* error)
{
    const std::string path = url.path();
    const std::string what = "Cannot remove " + path;
    if (!url.isFileURL()) return fail(error, Error(posixErrorDomain, EINVAL, what + ": not a file URL"));
    if (path.empty() || path.find('\0') != std::string::npos) return fail(error, Error::posix(EINVAL, what));

    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return fail(error, Error::posix(errno, what));
    if (S_ISDIR(status.st_mode)) return fail(error, Error::posix(EISDIR, what));
    // unlink() never removes a directory, so a directory that replaced the file
    // since lstat() is still safe.
    if (unlink(path.c_str()) != 0) return fail(error, Error::posix(errno, what));
    return true;
}

} // namespace platform::foundation
