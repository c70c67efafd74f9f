#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace skiffrail::test {

namespace {

constexpr auto kLifetime = std::chrono::minutes(2);
constexpr size_t kMaxHead = 64 * 1024;

bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

std::string ReadHead(int fd, const std::atomic<bool>& stop) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead && !stop &&
           std::chrono::steady_clock::now() < deadline) {
        if (!WaitReadable(fd, 50)) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    return head;
}

void SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // the client may close early on purpose
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

ScriptedServer::ScriptedServer(Handler handler, int max_connections) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, max_connections] { Loop(max_connections); });
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
}

std::string ScriptedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void ScriptedServer::Loop(int max_connections) {
    const auto end = std::chrono::steady_clock::now() + kLifetime;
    std::vector<int> silent;
    for (int served = 0; served < max_connections && !stop_ && std::chrono::steady_clock::now() < end;) {
        if (!WaitReadable(listen_fd_, 50)) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++served;
        const std::string head = ReadHead(fd, stop_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(head);
        }
        const Answer answer = handler_(head);
        if (answer.silent) {
            silent.push_back(fd);
            continue;
        }
        SendAll(fd, answer.bytes);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
    for (int fd : silent) ::close(fd);
}

std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers,
                       bool content_length) {
    std::string a = "HTTP/1.1 " + status + "\r\n" + headers;
    if (content_length) a += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return a + "Connection: close\r\n\r\n" + body;
}

}  // namespace skiffrail::test
