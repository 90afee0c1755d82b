/*
 * Runs a small HTTP/1.1 server on a loopback port for tests: it serves registered documents over
 * GET, including a single byte range, and accepts one result posted to /result that a test can
 * wait for. The constructor binds an ephemeral port and starts an accept thread; each accepted
 * connection gets its own thread, which reads one request, answers it and closes the socket.
 * mutex_ guards the documents, the result and the list of connection threads, and stopping_ is
 * rechecked every 100 ms so the destructor can end the accept loop and then join every connection
 * thread.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace playback {
namespace {

// Wraps the current errno, so it must be called right after the failing call, before anything else
// can change errno.
[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Loops because send may write only part of the data; MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
void sendAll(int socket, const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return; // the client went away
        sent += static_cast<std::size_t>(n);
    }
}

// Every response says Connection: close because each connection serves exactly one request; extra
// must carry its own trailing CRLF.
std::string header(int status, const char* reason, const std::string& contentType, std::size_t length,
                   const std::string& extra = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(length) + "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n" +
           extra + "Connection: close\r\n\r\n";
}

// The value of a header field (name matched without regard to case), if present.
std::optional<std::string> headerValue(const std::string& head, const std::string& name)
{
    // Starts after the first CRLF, so the request line is never taken for a header.
    std::size_t lineStart = head.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        const std::size_t lineEnd = std::min(head.find("\r\n", lineStart), head.size());
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        // The colon must sit exactly at name.size(), so a longer field name that merely starts
        // with the wanted one never matches; only leading spaces are stripped from the value.
        if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        // A last line without a CRLF ends the scan.
        lineStart = lineEnd < head.size() ? lineEnd : std::string::npos;
    }
    return std::nullopt;
}

bool allDigits(const std::string& text)
{
    // Rejects empty text and the signs and spaces that stoul would accept, and fewer than 19
    // digits keep the value below 10^18, so stoul cannot overflow.
    return !text.empty() && text.size() < 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    // Binding port 0 on loopback lets the kernel pick a free port, which getsockname reads back;
    // the accept thread starts last, after listener_ and port_ are set.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throwErrno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throwErrno("bind");
    if (::listen(listener_, 16) != 0) throwErrno("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) throwErrno("getsockname");
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Setting stopping_ first lets every poll loop exit within about 100 ms; the accept thread is
    // joined before the listener closes, so it never polls a closed descriptor and adds no threads
    // afterwards. The connection threads are swapped out under the lock and joined outside it,
    // because their respond calls lock mutex_ too.
    stopping_ = true;
    acceptThread_.join();
    ::close(listener_);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) thread.join();
}

void LocalHttpServer::serve(std::string path, std::string contentType, std::string body)
{
    std::lock_guard lock(mutex_);
    // Replaces any document at the same path; the path is matched exactly against the request path
    // with its query removed.
    documents_[std::move(path)] = Document{std::move(contentType), std::move(body)};
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::optional<std::string> LocalHttpServer::waitForResult(int seconds)
{
    std::unique_lock lock(mutex_);
    // The predicate covers a result posted before the call and spurious wakeups; nullopt means
    // nothing arrived within the timeout.
    resultArrived_.wait_for(lock, std::chrono::seconds(seconds), [this] { return result_.has_value(); });
    return result_;
}

void LocalHttpServer::acceptLoop()
{
    while (!stopping_) {
        pollfd fd{listener_, POLLIN, 0};
        // The 100 ms timeout lets stopping_ be rechecked; timeouts and failed accepts simply
        // retry, and each connection thread closes its own socket once handle returns.
        if (::poll(&fd, 1, 100) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard lock(mutex_);
        connectionThreads_.emplace_back([this, connection] {
            handle(connection);
            ::close(connection);
        });
    }
}

void LocalHttpServer::handle(int connection)
{
    // Read the head and, for a POST, its body; give up on a connection that stays idle.
    std::string request;
    // npos until the head's end is seen, then the head length plus Content-Length, or 0 if that is
    // absent or not plain digits: a head ending at index 100 with Content-Length 5 gives 100 + 4 +
    // 5 = 109.
    std::size_t expected = std::string::npos;
    while (!stopping_ && request.size() < expected) {
        pollfd fd{connection, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 100);
        if (ready == 0) continue;
        char buffer[8192];
        const ssize_t n = ready < 0 ? -1 : ::recv(connection, buffer, sizeof buffer, 0);
        // A poll error, end of stream or recv failure abandons the connection without a reply.
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
        const std::size_t headEnd = request.find("\r\n\r\n");
        if (headEnd != std::string::npos && expected == std::string::npos) {
            const auto length = headerValue(request.substr(0, headEnd), "Content-Length");
            expected = headEnd + 4 + (length && allDigits(*length) ? std::stoul(*length) : 0);
        }
    }
    // Reached when stopping_ interrupted a partial read; no reply is sent.
    if (request.size() < expected) return;
    sendAll(connection, respond(request));
}

std::string LocalHttpServer::respond(const std::string& request)
{
    // Expects "METHOD target HTTP/1.x" on the first line and answers 400 otherwise; the query
    // string is dropped before the document lookup.
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::string head = request.substr(0, headEnd);
    const std::size_t methodEnd = head.find(' ');
    const std::size_t targetEnd = methodEnd == std::string::npos ? methodEnd : head.find(' ', methodEnd + 1);
    if (targetEnd == std::string::npos || head.compare(targetEnd + 1, 7, "HTTP/1.") != 0) {
        return header(400, "Bad Request", "text/plain", 0);
    }
    const std::string method = head.substr(0, methodEnd);
    const std::string target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    const std::string path = target.substr(0, target.find('?'));

    // Held for the rest of the method because both result_ and documents_ are read or written
    // below.
    std::lock_guard lock(mutex_);
    if (method == "POST" && path == "/result") {
        // Only the first posted body is kept; later posts still get 204 and wake any waiter.
        if (!result_) result_ = request.substr(headEnd + 4);
        resultArrived_.notify_all();
        return header(204, "No Content", "text/plain", 0);
    }
    const auto document = documents_.find(path);
    // Any other method, POST included, or an unregistered path gets 404.
    if (method != "GET" || document == documents_.end()) return header(404, "Not Found", "text/plain", 0);
    const std::string& body = document->second.body;
    const auto range = headerValue(head, "Range");
    const std::size_t dash = range ? range->find('-') : std::string::npos;
    const std::string firstText = dash == std::string::npos ? "" : range->substr(0, dash);
    const std::string lastText = dash == std::string::npos ? "" : range->substr(dash + 1);
    // Only "bytes=first-last" or "bytes=first-" is honoured; a suffix range, several ranges, any
    // malformed value or an empty body falls through to a full 200.
    if (firstText.starts_with("bytes=") && allDigits(firstText.substr(6)) &&
        (lastText.empty() || allDigits(lastText)) && !body.empty()) {
        const std::size_t first = std::stoul(firstText.substr(6));
        std::size_t last = lastText.empty() ? body.size() - 1 : std::stoul(lastText);
        // A start past the end or an end before the start gets 416; a 10-byte body with
        // "bytes=10-" is one such case.
        if (first >= body.size() || last < first) {
            return header(416, "Range Not Satisfiable", document->second.contentType, 0,
                          "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n");
        }
        // An end past the body is clamped: on a 10-byte body, "bytes=8-20" becomes 8-9 and sends 2
        // bytes with "Content-Range: bytes 8-9/10".
        last = std::min(last, body.size() - 1);
        const std::string part = body.substr(first, last - first + 1);
        return header(206, "Partial Content", document->second.contentType, part.size(),
                      "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                          std::to_string(body.size()) + "\r\n") +
               part;
    }
    return header(200, "OK", document->second.contentType, body.size()) + body;
}

} // namespace playback
