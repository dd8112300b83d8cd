#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaroll::testing {

// A tiny HTTP/1.0 server on 127.0.0.1 for the update check: each path answers
// with a fixed raw response, or stalls after the headers until the client leaves.
class LoopbackServer {
  public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // A full response: status line, headers and body.
    void answer(const std::string& path, const std::string& raw_response);
    void answer_ok(const std::string& path, const std::string& body);
    // Sends headers and PREFIX, then nothing more.
    void stall(const std::string& path, const std::string& prefix);

    std::string url(const std::string& path) const;
    int port() const { return port_; }
    // The request lines and headers received, one entry per request.
    std::vector<std::string> requests() const;

  private:
    void serve();
    void handle(int client);

    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::map<std::string, std::string> responses_;
    std::map<std::string, std::string> stalls_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A loopback port with nothing listening on it.
int closed_port();

} // namespace tessaroll::testing
