// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skiffrail::test {

// A real nginx on a loopback port, serving root with byte ranges; the folder /private/ asks for
// Basic credentials (user, password); in /close/ it closes the connection after every answer. With a certificate and
// key it also serves HTTPS on a second port; the HTTPS server offers HTTP/2. extra goes into both servers' blocks, with
// "{port}" and "{tls_port}" replaced by their ports. Started by the constructor, stopped by the
// destructor.
class NginxServer {
public:
    NginxServer(const std::string& root, const std::string& work_dir, const std::string& user,
                const std::string& password, const std::string& tls_cert = "", const std::string& tls_key = "",
                const std::string& extra = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return pid_ > 0 && port_ > 0; }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    std::string TlsUrl(const std::string& path) const;
    // The access log's lines so far: "METHOD URI STATUS BYTES RANGE CONNECTION HOST PROTOCOL USER"
    // (USER: the Basic credentials' user name, "-" without).
    std::string AccessLog() const;
    // The access log once it holds text, waiting up to 5 s: nginx writes a request's line when it
    // ends the request, which may be after the client has its answer (or has hung up on it).
    std::string AccessLogWith(const std::string& text) const;
    // The access log's lines that nginx wrote while run() ran.
    std::vector<std::string> AccessLogDuring(const std::function<void()>& run) const;
    // Those of them for uri.
    std::vector<std::string> AccessLogDuring(const std::string& uri, const std::function<void()>& run) const;
    // The body bytes nginx sent while run() ran.
    uint64_t BodyBytesDuring(const std::function<void()>& run) const;

private:
    std::string work_dir_;
    int port_ = 0;
    int tls_port_ = 0;
    pid_t pid_ = -1;
};

// Field n (from 0) of an access log line: METHOD URI STATUS BYTES RANGE CONNECTION HOST ...
std::string AccessLogField(const std::string& line, int n);

}  // namespace skiffrail::test
