/*
 * Builds file URLs from paths by percent-encoding them, and parses URL text into scheme, host,
 * path, query and fragment. Each URL keeps its full text for equality, and path() decodes the
 * stored encoded path.
 */
#include "foundation/URL.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace platform::foundation {
namespace {

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// strchr also matches the string's terminating NUL, so a NUL byte has to be excluded explicitly.
bool isSubDelimiter(unsigned char c) { return std::strchr("!$&'()*+,;=", c) != nullptr && c != '\0'; }

bool isUrlCharacter(unsigned char c)
{
    return c < 0x80 && (isUnreserved(c) || isSubDelimiter(c) || (c != '\0' && std::strchr(":/?#[]@%", c)));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentEncodePath(std::string_view path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        // ';' is escaped even though it is a sub-delimiter, so a ';' in a file name reaches the
        // URL text as "%3B".
        if (isUnreserved(c) || c == '/' || c == ':' || c == '@' || (isSubDelimiter(c) && c != ';')) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied unchanged. For example, "a%2" stays
        // "a%2" and "a%20" becomes "a ".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool validEscapes(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
    }
    return true;
}

std::size_t schemeLength(std::string_view text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':') return i;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Splits "userinfo@host:port" and returns the host; false for a malformed port.
bool parseAuthority(std::string_view authority, std::string& host)
{
    // Userinfo is dropped up to the last '@'. "u@[::1]:80" gives host "[::1]" and port "80". An
    // empty port, as in "h:", is accepted.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = std::string(authority.substr(0, close + 1));
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        // Brackets are allowed only around the whole host, as in IPv6 literals.
        if (host.find_first_of("[]") != std::string::npos) return false;
    }
    for (const char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string currentDirectory()
{
    std::string buffer(256, '\0');
    // getcwd fails with ERANGE when the buffer is too small, so the buffer is doubled and the call
    // retried. Any other failure falls back to "/".
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

} // namespace

URL URL::fileURLWithPath(std::string path)
{
    if (path.empty() || path.front() != '/') {
        std::string base = currentDirectory();
        // For example, a working directory "/home" and the path "a/b/" give "/home/a/b". The root
        // "/" keeps its slash because of the size check.
        if (base.back() != '/') base += '/';
        path = base + path;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    URL url;
    url.scheme_ = "file";
    url.encodedPath_ = percentEncodePath(path);
    url.string_ = "file://" + url.encodedPath_;
    return url;
}

std::optional<URL> URL::fromString(const std::string& string)
{
    if (string.empty()) return std::nullopt;
    for (const char c : string) {
        if (!isUrlCharacter(static_cast<unsigned char>(c))) return std::nullopt;
    }
    if (!validEscapes(string)) return std::nullopt;

    URL url;
    url.string_ = string;
    std::string_view rest = string;
    if (const auto length = schemeLength(rest); length > 0) {
        url.scheme_ = std::string(rest.substr(0, length));
        rest.remove_prefix(length + 1);
    }
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url.host_)) return std::nullopt;
        // An authority with no path leaves the path empty.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    url.encodedPath_ = std::string(rest);
    return url;
}

bool URL::isFileURL() const
{
    // The scheme is compared without regard to case, so "FILE:" also counts as a file URL.
    if (scheme_.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::tolower(static_cast<unsigned char>(scheme_[i])) != "file"[i]) return false;
    }
    return true;
}

std::string URL::path() const
{
    std::string decoded = percentDecode(encodedPath_);
    if (isFileURL()) {
        while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    }
    return decoded;
}

} // namespace platform::foundation
