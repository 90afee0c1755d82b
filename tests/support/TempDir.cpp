/*
 * Creates a uniquely named temporary directory and removes it, with its contents, on destruction.
 * Small helpers read and write whole files.
 */
#include "TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace plovex::testing {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix)
{
    // temp_directory_path() answers $TMPDIR when it is set.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in the buffer in place, so path_ takes the final name.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot create a temporary directory from " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Every error lands in `ignored` instead of throwing, since this runs in a destructor. The
    // walk stops at the first error.
    for (auto entry = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         !ignored && entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        // Directories regain owner read, write and search permission so that their entries can be
        // removed. Symlinks to directories are left alone, so their targets' permissions are not
        // changed.
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    ignored.clear();
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::vector<char>& bytes) const
{
    const std::string target = file(name);
    writeFile(target, std::string_view(bytes.data(), bytes.size()));
    return target;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream failed, so this one check covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace plovex::testing
