// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skiffrail::test {

// A loopback HTTP server for answers that a real server will not give. Each connection's
// request head is recorded and answered by the handler; the accept loop is bounded in count
// and time and ends with the object.
class ScriptedServer {
public:
    struct Answer {
        Answer(std::string bytes = {}, bool silent = false, std::chrono::milliseconds pause = {})
            : bytes(std::move(bytes)), silent(silent), pause(pause) {}

        std::string bytes;    // sent as they are
        bool silent = false;  // send nothing and keep the connection open until the end
        // Stands in for an answer without end: after bytes, repeat again and again until
        // repeat_bytes more have gone, the client goes or the server ends.
        std::string repeat;
        uint64_t repeat_bytes = 0;
        bool hold = false;  // after sending, keep the connection open until the end, without closing it
        // When set, the head (up to its blank line) goes at once and the body one byte per pause,
        // until it ends, the client goes or the server ends.
        std::chrono::milliseconds pause{0};
        // When set, the server stands in for a proxy: after bytes, it relays the connection both
        // ways to 127.0.0.1:relay_port (forward goes there first) until either side closes, on a
        // thread of its own.
        int relay_port = 0;
        std::string forward;
    };
    using Handler = std::function<Answer(const std::string& request_head)>;

    explicit ScriptedServer(Handler handler, int max_connections = 200);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests();                // request heads so far, in order
    std::string Relayed();                              // every byte relayed from clients, forward included
    uint64_t BytesSent() const { return bytes_sent_; }  // taken by the socket, all answers together

private:
    void Loop(int max_connections);

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> bytes_sent_{0};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::string relayed_;
    std::vector<std::thread> relays_;
    std::thread thread_;
};

// "HTTP/1.1 <status>" with the headers and body given; Content-Length added unless omitted.
std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers = "",
                       bool content_length = true);

// What a server with byte ranges answers for archive: HEAD the size, a ranged GET 206 with the
// bytes asked for (416 past the end), a GET without Range 200 with the whole archive.
ScriptedServer::Answer RangeAnswer(const std::string& archive, const std::string& request_head);

// What a proxy on loopback does: a CONNECT to 127.0.0.1 or localhost opens a tunnel to its port,
// a request for an absolute http:// address on loopback is forwarded there; anything else 403.
ScriptedServer::Answer ProxyAnswer(const std::string& request_head);

}  // namespace skiffrail::test
