#pragma once

#include <string>

namespace platform::foundation {

// `path` as the C string that system calls take, or nullptr when no file can
// have that name: a path holding a NUL would otherwise reach the system cut at
// the NUL and name another file. Every path that comes from outside text goes
// through this before it is opened, looked at or removed.
const char* fileSystemRepresentation(const std::string& path);

} // namespace platform::foundation
