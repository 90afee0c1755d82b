/*
 * Gives the C-string view of a path for system calls, or nullptr when it holds a NUL. The pointer
 * is valid only while `path` lives unchanged.
 */
#include "foundation/FileSystemRepresentation.h"

namespace platform::foundation {

const char* fileSystemRepresentation(const std::string& path)
{
    return path.find('\0') == std::string::npos ? path.c_str() : nullptr;
}

} // namespace platform::foundation
