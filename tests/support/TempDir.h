#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace plovex::testing {

// A fresh directory under the system temp directory, removed with everything in
// it (permissions restored first, so read-only leftovers go too).
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "plovex")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory from " + pattern);
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The path of `name` inside the directory; nothing is created.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to `name` inside the directory and answers its path.
    std::string write(const std::string& name, const std::vector<char>& bytes) const
    {
        const std::string target = file(name);
        std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return target;
    }

private:
    std::filesystem::path path_;
};

} // namespace plovex::testing
