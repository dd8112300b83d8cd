/*
 * Serves canned HTTP/1.0 responses on a loopback port, one connection at a time on a single
 * thread. The constructor binds a kernel-chosen port, listens, and opens a pipe whose write end
 * the destructor uses to break the thread out of poll. handle reads the request headers, records
 * them, takes the path from the request line, and sends the stalled, canned or 404 response. The
 * maps and the request list sit behind mutex_ because tests touch them from their own thread.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

namespace tessaroll::testing {

namespace {

// Port 0 lets the kernel pick a free port, read back with getsockname.
int bound_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE in the test process; any
        // error ends the send quietly.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

LoopbackServer::LoopbackServer() {
    listener_ = bound_socket(port_);
    if (::listen(listener_, 16) != 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("listen");
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    // stopping_ is set before the wake byte. Nothing reads the pipe, so it stays readable and also
    // ends a stalled answer in handle.
    stopping_ = true;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
    // Joined before closing, so the thread never polls a closed descriptor.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LoopbackServer::answer(const std::string& path, const std::string& raw_response) {
    std::lock_guard lock(mutex_);
    responses_[path] = raw_response;
}

void LoopbackServer::answer_ok(const std::string& path, const std::string& body) {
    answer(path, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
}

void LoopbackServer::stall(const std::string& path, const std::string& prefix) {
    std::lock_guard lock(mutex_);
    // The length promises far more than PREFIX, so the client keeps waiting for the rest.
    stalls_[path] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n" + prefix;
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::serve() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A readable wake pipe or a failed poll goes back to the stopping_ test.
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        handle(client);
        ::close(client);
    }
}

void LoopbackServer::handle(int client) {
    std::string request;
    char buffer[4096];
    // Only headers are read; a client that closes before the blank line leaves no request
    // recorded.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // For "GET /latest HTTP/1.0" the path is "/latest".
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    std::string response;
    bool stalls = false;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
        // A stall set for a path wins over an answer for it.
        if (const auto found = stalls_.find(path); found != stalls_.end()) {
            response = found->second;
            stalls = true;
        } else if (const auto answer = responses_.find(path); answer != responses_.end()) {
            response = answer->second;
        } else {
            response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
    }
    send_all(client, response);
    // A stalled answer ends when the client gives up or the server stops.
    while (stalls && !stopping_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0)
            return;
        if (::recv(client, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

// The socket is bound, then closed, so the port was just free and has nothing listening.
int closed_port() {
    int port = 0;
    const int fd = bound_socket(port);
    ::close(fd);
    return port;
}

} // namespace tessaroll::testing
