#pragma once

#include <optional>
#include <string>

namespace platform::foundation {

// A URL: either a file URL made from a local path, or any URL parsed from its
// text form (scheme "://" authority path "?" query "#" fragment).
class URL {
public:
    // A file URL for `path`; a relative path is taken relative to the current
    // working directory, trailing slashes are dropped.
    static URL fileURLWithPath(std::string path);

    // Parses an absolute or relative URL reference. Fails (nullopt) for an empty
    // text, for characters a URL cannot hold (blanks, control and non-ASCII
    // characters, quotes, angle brackets, backslashes...), for a malformed
    // percent escape and for a malformed scheme or port.
    static std::optional<URL> fromString(const std::string& string);

    bool isFileURL() const;
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // Percent-decoded path component.
    std::string path() const;
    const std::string& query() const { return query_; }
    const std::string& fragment() const { return fragment_; }
    // The whole URL as text; for file URLs "file://" followed by the
    // percent-encoded path.
    const std::string& absoluteString() const { return string_; }

    friend bool operator==(const URL& a, const URL& b) { return a.string_ == b.string_; }

private:
    URL() = default;

    std::string string_;
    std::string scheme_;
    std::string host_;
    std::string encodedPath_;
    std::string query_;
    std::string fragment_;
};

} // namespace platform::foundation
