#pragma once

#include "foundation/URL.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// A directory of resources. The main bundle is the directory that holds the
// running executable, so copying the executable next to other resources makes
// it use those.
class Bundle {
public:
    // The bundle of the running executable (resolved through /proc/self/exe).
    static std::shared_ptr<const Bundle> mainBundle();
    // The bundle at `path`, or nullptr when it is not a directory.
    static std::shared_ptr<const Bundle> bundleWithPath(const std::string& path);
    // Framework bundles loaded into the process; this platform loads none.
    static std::vector<std::shared_ptr<const Bundle>> allFrameworks();

    const std::string& bundlePath() const { return path_; }
    // The bundle's name: its directory name without a trailing ".app".
    const std::string& bundleName() const { return name_; }

    // The file URL of the resource "<name>.<extension>" (or "<name>" for an
    // empty extension) in the bundle's own directory; nothing when no such
    // entry exists or the name would leave the directory.
    std::optional<URL> URLForResource(std::string_view name, std::string_view extension) const;

    // Bundles are equal when they stand for the same directory.
    bool isEqual(const Bundle& other) const;
    std::size_t hash() const;

private:
    explicit Bundle(std::string path);

    std::string path_;
    std::string name_;
};

} // namespace platform::foundation
