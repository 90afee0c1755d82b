/*
 * Removes single files through POSIX calls and reports each failure as an Error in the POSIX
 * domain.
 */
#include "foundation/FileManager.h"

#include "foundation/FileSystemRepresentation.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::foundation {
namespace {

// Fills the caller's error only when one was passed and always returns false, so each check can
// return in one line.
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
    const char* name = fileSystemRepresentation(path);
    // A path holding a NUL is rejected here, before it could reach lstat() shortened to another
    // name.
    if (path.empty() || !name) return fail(error, Error::posix(EINVAL, what));

    struct stat status {};
    // lstat() reads the link itself rather than its target, so a link to a directory is removed as
    // a link.
    if (lstat(name, &status) != 0) return fail(error, Error::posix(errno, what));
    if (S_ISDIR(status.st_mode)) return fail(error, Error::posix(EISDIR, what));
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return fail(error, Error(posixErrorDomain, EPERM, what + ": not a file or a symbolic link"));
    }
    // unlink() never removes a directory, so a directory that replaced the file
    // since lstat() is still safe.
    if (unlink(name) != 0) return fail(error, Error::posix(errno, what));
    return true;
}

} // namespace platform::foundation
