/*
 * Models a directory of resources. The main bundle comes from the executable's own directory, and
 * the other bundles come from a checked, canonical path. Resource lookup only joins a single name
 * onto the bundle's directory, and two bundles are compared and hashed by their path text alone.
 */
#include "foundation/Bundle.h"

#include "foundation/FileSystemRepresentation.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

std::string nameOfDirectory(const std::string& path)
{
    std::string name = fs::path(path).filename().string();
    constexpr std::string_view suffix = ".app";
    // Strips ".app" only when something is left before it, so "Game.app" becomes "Game" but a
    // directory named ".app" keeps its name.
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    return name;
}

bool isPlainComponent(std::string_view text)
{
    // Rejects empty text, ".", ".." and anything holding a slash, so joining the result to a
    // directory always names an entry directly inside it.
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string_view::npos;
}

} // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)), name_(nameOfDirectory(path_)) {}

std::shared_ptr<const Bundle> Bundle::mainBundle()
{
    // Resolved once on first use and shared by every caller after that.
    static const std::shared_ptr<const Bundle> main = [] {
        std::error_code error;
        fs::path executable = fs::read_symlink("/proc/self/exe", error);
        // Falls back to the working directory when the executable link cannot be read. If that
        // also fails, the error clears the path, giving a bundle with an empty path for which
        // URLForResource() always returns nothing.
        fs::path directory = error ? fs::current_path(error) : executable.parent_path();
        if (error) directory.clear();
        return std::shared_ptr<const Bundle>(new Bundle(directory.string()));
    }();
    return main;
}

std::shared_ptr<const Bundle> Bundle::bundleWithPath(const std::string& path)
{
    std::error_code error;
    if (path.empty() || !fileSystemRepresentation(path) || !fs::is_directory(path, error)) return nullptr;
    // Canonical form resolves symbolic links, "." and "..", so different spellings of one
    // directory give bundles that compare equal.
    fs::path canonical = fs::canonical(path, error);
    if (error) return nullptr;
    return std::shared_ptr<const Bundle>(new Bundle(canonical.string()));
}

std::vector<std::shared_ptr<const Bundle>> Bundle::allFrameworks() { return {}; }

std::optional<URL> Bundle::URLForResource(std::string_view name, std::string_view extension) const
{
    if (path_.empty() || !isPlainComponent(name)) return std::nullopt;
    std::string fileName(name);
    if (!extension.empty()) {
        // A slash in the extension could climb out of the directory, for example "x" with
        // extension "/../../etc".
        if (extension.find('/') != std::string_view::npos) return std::nullopt;
        fileName += '.';
        fileName += extension;
    }
    fs::path candidate = fs::path(path_) / fileName;
    std::error_code error;
    if (!fileSystemRepresentation(candidate.native()) || !fs::exists(candidate, error)) return std::nullopt;
    return URL::fileURLWithPath(candidate.string());
}

bool Bundle::isEqual(const Bundle& other) const { return path_ == other.path_; }

std::size_t Bundle::hash() const { return std::hash<std::string>{}(path_); }

} // namespace platform::foundation
