// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <regex>
#include <stdexcept>

namespace skiffrail::test {

namespace {

// Runs a loopback HTTP server on one accept thread that takes connections in turn, records each
// request head and plays out the Answer the handler returns for it. Relayed connections move to
// threads of their own, so the accept loop goes on while a tunnel is open. The waits for a client
// are cut into short polls that look at stop_, which lets the destructor join the threads. mutex_
// guards the recorded heads and relayed bytes, which tests read from another thread. The functions
// at the end build answers for handlers to return.
constexpr auto kLifetime = std::chrono::minutes(2);
// Checked before each read, so a head can pass it by up to 4095 bytes.
constexpr size_t kMaxHead = 64 * 1024;

// Also true when the peer has closed or failed; the recv that follows tells which. A timeout and a
// failed poll both give false, so callers loop.
bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Returns whatever came before the blank line, the deadline, a close or stop, so the head may be
// partial or empty. Body bytes that arrive in the same read stay attached.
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
        // Bytes that are no request line (a TLS handshake) are not waited on.
        if (!(head[0] >= 'A' && head[0] <= 'Z')) break;
    }
    return head;
}

// Sends bytes whole; false once the client has gone (it may close early on purpose).
bool SendAll(int fd, const std::string& bytes, std::atomic<uint64_t>& counter) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
        counter += static_cast<uint64_t>(n);
    }
    return true;
}

// The head at once, then the body byte by byte; a client that closes shows as readable.
void SendSlowly(int fd, const std::string& bytes, std::chrono::milliseconds pause, const std::atomic<bool>& stop,
                std::atomic<uint64_t>& counter) {
    const size_t head = bytes.find("\r\n\r\n");
    // For "HTTP/1.1 200 OK\r\n\r\nabc" the blank line is found at 15, so 19 bytes go at once and
    // "a" is the first slow one. Without a blank line everything goes at once.
    size_t at = head == std::string::npos ? bytes.size() : head + 4;
    if (!SendAll(fd, bytes.substr(0, at), counter)) return;
    for (; at < bytes.size() && !stop; ++at) {
        const auto next = std::chrono::steady_clock::now() + pause;
        // The pause is spent in polls of at most 20 ms, so that stop and a closing client are
        // noticed during a long one.
        while (!stop && std::chrono::steady_clock::now() < next) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char c;
                // Bytes the client still sends are read and dropped; only a close or an error ends
                // the answer.
                if (::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) return;
            }
        }
        if (!SendAll(fd, bytes.substr(at, 1), counter)) return;
    }
}

// Sends repeat again and again, limit bytes in all; stops when the client goes or the server ends,
// also while the client reads nothing.
void SendRepeated(int fd, const std::string& repeat, uint64_t limit, const std::atomic<bool>& stop,
                  std::atomic<uint64_t>& counter) {
    size_t at = 0;
    for (uint64_t sent = 0; sent < limit && !repeat.empty() && !stop;) {
        pollfd p{fd, POLLOUT, 0};
        // Waiting for room here, with a send that does not block, keeps a client that reads
        // nothing from holding the thread after stop.
        if (::poll(&p, 1, 50) <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) return;
        // With a repeat of 10 bytes and a limit of 25, the sends offer 10, 10 and then 5.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(repeat.size() - at, limit - sent));
        const ssize_t done = ::send(fd, repeat.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (done <= 0) return;
        sent += static_cast<uint64_t>(done);
        counter += static_cast<uint64_t>(done);
        // A send may take only part: after 4 of 10 bytes the next one starts at 4, and after the
        // other 6 it wraps to 0.
        at = (at + static_cast<size_t>(done)) % repeat.size();
    }
}

// The caller owns the descriptor returned; -1 means no connection, with nothing left open.
int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Copies bytes both ways until either side closes or the server ends; what the client sends is
// added to its record.
void Relay(int client, int upstream, const std::atomic<bool>& stop, std::mutex& mutex, std::string& record) {
    pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    std::atomic<uint64_t> ignored{0};
    while (!stop) {
        if (::poll(p, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors are let through as well, so that recv reports them and ends the
            // relay.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[16384];
            const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            // The test of n comes first, as a negative n must not become a string length.
            if (n <= 0 || !SendAll(p[1 - i].fd, std::string(buf, static_cast<size_t>(n)), ignored)) return;
            if (i == 0) {
                // Held only for the append, so Relayed() can be called while the tunnel is open.
                std::lock_guard<std::mutex> lock(mutex);
                record.append(buf, static_cast<size_t>(n));
            }
        }
    }
}

}  // namespace

ScriptedServer::ScriptedServer(Handler handler, int max_connections) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so the system picks a free one and getsockname reads it back.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    // Started last: the socket already listens and port_ is set, so clients may connect as soon as
    // the constructor returns.
    thread_ = std::thread([this, max_connections] { Loop(max_connections); });
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    // Joined before the relays, because Loop adds to relays_; after this the vector no longer
    // changes.
    thread_.join();
    for (std::thread& relay : relays_) relay.join();
    ::close(listen_fd_);
}

std::string ScriptedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string ScriptedServer::Relayed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return relayed_;
}

void ScriptedServer::Loop(int max_connections) {
    const auto end = std::chrono::steady_clock::now() + kLifetime;
    // Connections kept open without a close; they are closed when the loop ends, whether by stop_,
    // time or count.
    std::vector<int> silent;
    for (int served = 0; served < max_connections && !stop_ && std::chrono::steady_clock::now() < end;) {
        if (!WaitReadable(listen_fd_, 50)) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++served;
        const std::string head = ReadHead(fd, stop_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the handler runs and with the lock released again, so a handler may
            // call Requests() and finds its own head there.
            requests_.push_back(head);
        }
        const Answer answer = handler_(head);
        // A relay port takes precedence over silent, pause, repeat and hold.
        if (answer.relay_port) {
            // fd and answer are captured by value, since the loop's own go out of scope at once;
            // the thread closes fd itself.
            relays_.emplace_back([this, fd, answer] {
                const int upstream = ConnectLoopback(answer.relay_port);
                std::atomic<uint64_t> ignored{0};
                // The client gets bytes only once the upstream connection stands; if that fails,
                // it just sees its connection closed.
                if (upstream >= 0 && SendAll(fd, answer.bytes, bytes_sent_) &&
                    SendAll(upstream, answer.forward, ignored)) {
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // Relay records only what it reads from the client, so the forwarded head
                        // is added here.
                        relayed_ += answer.forward;
                    }
                    Relay(fd, upstream, stop_, mutex_, relayed_);
                }
                if (upstream >= 0) ::close(upstream);
                ::close(fd);
            });
            continue;
        }
        if (answer.silent) {
            silent.push_back(fd);
            continue;
        }
        // A paused answer leaves repeat unused; otherwise repeat starts only after bytes went out
        // whole.
        if (answer.pause.count() > 0)
            SendSlowly(fd, answer.bytes, answer.pause, stop_, bytes_sent_);
        else if (SendAll(fd, answer.bytes, bytes_sent_))
            SendRepeated(fd, answer.repeat, answer.repeat_bytes, stop_, bytes_sent_);
        if (answer.hold) {
            silent.push_back(fd);
            continue;
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
    for (int fd : silent) ::close(fd);
}

std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers,
                       bool content_length) {
    // headers goes in as it is, so each header line in it must bring its own "\r\n".
    std::string a = "HTTP/1.1 " + status + "\r\n" + headers;
    if (content_length) a += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return a + "Connection: close\r\n\r\n" + body;
}

ScriptedServer::Answer RangeAnswer(const std::string& archive, const std::string& head) {
    // The automatic length is turned off, as it would give 0 for the empty body instead of the
    // archive's size.
    if (head.rfind("HEAD ", 0) == 0)
        return {HttpAnswer("200 OK", "", "Content-Length: " + std::to_string(archive.size()) + "\r\n", false)};
    std::smatch m;
    // Only ranges with both ends match; "bytes=100-" gets the whole archive with 200.
    if (!std::regex_search(head, m, std::regex("Range: bytes=(\\d+)-(\\d+)\r\n")))
        return {HttpAnswer("200 OK", archive)};
    const size_t first = std::stoul(m[1]), last = std::stoul(m[2]);
    if (first >= archive.size()) return {HttpAnswer("416 Range Not Satisfiable", "")};
    // substr stops at the archive's end: for 1000 bytes, a request for 990-1999 yields 10 bytes
    // and "bytes 990-999/1000".
    const std::string part = archive.substr(first, last - first + 1);
    return {HttpAnswer("206 Partial Content", part,
                       "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + part.size() - 1) +
                           "/" + std::to_string(archive.size()) + "\r\n")};
}

ScriptedServer::Answer ProxyAnswer(const std::string& head) {
    std::smatch m;
    ScriptedServer::Answer a;
    // The CONNECT head is answered here and not passed on; the tunnel carries only what follows.
    if (std::regex_search(head, m, std::regex("^CONNECT (127\\.0\\.0\\.1|localhost):(\\d+) HTTP/1\\.[01]\r\n"))) {
        a.bytes = "HTTP/1.1 200 Connection established\r\n\r\n";
        a.relay_port = std::stoi(m[2]);
    } else if (std::regex_search(head, m, std::regex("^[A-Z]+ http://(127\\.0\\.0\\.1|localhost):(\\d+)/"))) {
        a.relay_port = std::stoi(m[2]);
        // Forwarded unchanged, so the upstream server sees the absolute URL in the request line.
        a.forward = head;
    } else {
        a.bytes = HttpAnswer("403 Forbidden", "");
    }
    return a;
}

}  // namespace skiffrail::test
