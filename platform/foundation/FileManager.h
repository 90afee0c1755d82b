#pragma once

#include "foundation/Error.h"
#include "foundation/URL.h"

namespace platform::foundation {

class FileManager {
public:
    static FileManager& defaultManager();

    // Removes the regular file or symbolic link (the link itself, never its
    // target) at a file URL. Anything else there (a directory, FIFO, socket or
    // device node) is left untouched and reported as a failure. On failure
    // returns false and, when `error` is given, describes why.
    bool removeItemAtURL(const URL& url, Error* error = nullptr);

private:
    FileManager() = default;
};

} // namespace platform::foundation
