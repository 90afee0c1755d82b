#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plovex::testing {

// A fresh directory under $TMPDIR (else the system temp directory), removed with
// everything in it (permissions restored first, so read-only leftovers go too).
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "plovex");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The path of `name` inside the directory; nothing is created.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to `name` inside the directory and answers its path.
    std::string write(const std::string& name, const std::vector<char>& bytes) const;

private:
    std::filesystem::path path_;
};

// A whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Replaces the file's content; throws when it cannot.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace plovex::testing
