#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace playback {

// A tiny HTTP/1.1 server on 127.0.0.1 at an ephemeral port, for one test: GET serves
// fixed documents (with byte ranges, which media elements need in order to seek), and a
// POST to /result hands its body to whoever waits for it. One request per connection.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Before the first request only.
    void serve(std::string path, std::string contentType, std::string body);

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // The first body posted to /result; nothing if none arrives before `seconds` pass.
    std::optional<std::string> waitForResult(int seconds);

private:
    struct Document {
        std::string contentType;
        std::string body;
    };

    void acceptLoop();
    void handle(int connection);
    std::string respond(const std::string& request);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::map<std::string, Document> documents_;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> connectionThreads_;
    std::condition_variable resultArrived_;
    std::optional<std::string> result_;
};

} // namespace playback
