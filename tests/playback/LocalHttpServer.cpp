#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace playback {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void sendAll(int socket, const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // the client went away
        sent += static_cast<std::size_t>(n);
    }
}

std::string header(int status, const char* reason, const std::string& contentType, std::size_t length,
                   const std::string& extra = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(length) + "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n" +
           extra + "Connection: close\r\n\r\n";
}

}  // namespace

LocalHttpServer::LocalHttpServer()
{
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
    documents_[std::move(path)] = Document{std::move(contentType), std::move(body)};
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::optional<std::string> LocalHttpServer::waitForResult(int seconds)
{
    std::unique_lock lock(mutex_);
    resultArrived_.wait_for(lock, std::chrono::seconds(seconds), [this] { return result_.has_value(); });
    return result_;
}

void LocalHttpServer::acceptLoop()
{
    while (!stopping_) {
        pollfd fd{listener_, POLLIN, 0};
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
    std::size_t expected = std::string::npos;
    while (!stopping_ && request.size() < expected) {
        pollfd fd{connection, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 100);
        if (ready == 0) continue;
        char buffer[8192];
        const ssize_t n = ready < 0 ? -1 : ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
        const std::size_t headEnd = request.find("\r\n\r\n");
        if (headEnd != std::string::npos && expected == std::string::npos) {
            std::smatch match;
            const std::string head = request.substr(0, headEnd);
            static const std::regex contentLength("\r\n[Cc]ontent-[Ll]ength: *([0-9]+)");
            const std::size_t bodyLength = std::regex_search(head, match, contentLength) ? std::stoul(match[1]) : 0;
            expected = headEnd + 4 + bodyLength;
        }
    }
    if (request.size() < expected) return;
    sendAll(connection, respond(request));
}

std::string LocalHttpServer::respond(const std::string& request)
{
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::string head = request.substr(0, headEnd);
    std::smatch match;
    static const std::regex requestLine("^([A-Z]+) ([^ ?]+)[^ ]* HTTP/1\\.[01]");
    if (!std::regex_search(head, match, requestLine)) return header(400, "Bad Request", "text/plain", 0);
    const std::string method = match[1];
    const std::string path = match[2];

    std::lock_guard lock(mutex_);
    if (method == "POST" && path == "/result") {
        if (!result_) result_ = request.substr(headEnd + 4);
        resultArrived_.notify_all();
        return header(204, "No Content", "text/plain", 0);
    }
    const auto document = documents_.find(path);
    if (method != "GET" || document == documents_.end()) return header(404, "Not Found", "text/plain", 0);
    const std::string& body = document->second.body;
    static const std::regex range("\r\n[Rr]ange: *bytes=([0-9]+)-([0-9]*)");
    if (std::regex_search(head, match, range) && !body.empty()) {
        const std::size_t first = std::stoul(match[1]);
        std::size_t last = match[2].length() ? std::stoul(match[2]) : body.size() - 1;
        if (first >= body.size()) {
            return header(416, "Range Not Satisfiable", document->second.contentType, 0,
                          "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n");
        }
        last = std::min(last, body.size() - 1);
        const std::string part = body.substr(first, last - first + 1);
        return header(206, "Partial Content", document->second.contentType, part.size(),
                      "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                          std::to_string(body.size()) + "\r\n") +
               part;
    }
    return header(200, "OK", document->second.contentType, body.size()) + body;
}

}  // namespace playback
