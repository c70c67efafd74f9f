// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace skiffrail::test {

namespace {

// Runs a real nginx for tests and reads back what it logged. The constructor picks free ports,
// writes a configuration, forks nginx and polls with Accepts until it listens; the destructor
// stops and reaps it. The log methods all read access.log in the work directory, and those that
// take a function compare the log before and after it. They rely on the field order set by the
// configuration's log_format.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string NginxBinary() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (::access(p, X_OK) == 0) return p;
    return "nginx";
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const std::string& work_dir, const std::string& user,
                         const std::string& password, const std::string& tls_cert, const std::string& tls_key,
                         const std::string& extra)
    : work_dir_(work_dir) {
    // Workers may run as another user; they must be able to read what they serve.
    ::chmod(root.c_str(), 0755);
    ::chmod(work_dir.c_str(), 0755);
    ::mkdir((work_dir + "/tmp").c_str(), 0755);
    // The {PLAIN} prefix tells nginx that the password is stored unhashed. The temporary stream
    // closes at the end of the statement, so the file is complete before nginx starts.
    std::ofstream(work_dir + "/htpasswd") << user << ":{PLAIN}" << password << "\n";
    ::chmod((work_dir + "/htpasswd").c_str(), 0644);

    // FreeLoopbackPort closes its socket before nginx binds the port, so another process may take
    // it in between. Each of up to five attempts therefore picks new ports and rewrites the
    // configuration.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = FreeLoopbackPort();
        // Port 0 stands for no HTTPS: the second server block is then left out, and {tls_port} in
        // extra becomes 0.
        tls_port_ = tls_cert.empty() ? 0 : FreeLoopbackPort();
        std::string locations = extra;
        // Each search restarts from the beginning; it ends because the digits put in never contain
        // a placeholder.
        for (const auto& [name, value] : {std::pair<std::string, int>{"{port}", port_}, {"{tls_port}", tls_port_}})
            for (size_t at; (at = locations.find(name)) != std::string::npos;)
                locations.replace(at, name.size(), std::to_string(value));
        std::ofstream conf(work_dir + "/nginx.conf");
        // AccessLogField counts the words of the log_format below, and BodyBytesDuring needs the
        // body bytes as field 3, so a change of order must be made there too.
        conf << "worker_processes 1;\n"
             << "error_log " << work_dir << "/error.log;\n"
             << "pid " << work_dir << "/nginx.pid;\n"
             << "events { worker_connections 64; }\n"
             << "http {\n"
             << "  log_format plain '$request_method $request_uri $status $body_bytes_sent $http_range $connection "
                "$http_host $server_protocol $remote_user';\n"
             << "  access_log " << work_dir << "/access.log plain;\n"
             << "  client_body_temp_path " << work_dir << "/tmp/body;\n"
             << "  proxy_temp_path " << work_dir << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << work_dir << "/tmp/fastcgi;\n"
             << "  uwsgi_temp_path " << work_dir << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << work_dir << "/tmp/scgi;\n"
             << "  default_type application/octet-stream;\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << port_ << ";\n"
             << "    root " << root << ";\n"
             << "    location /private/ { auth_basic \"Skiffrail test\"; auth_basic_user_file " << work_dir
             << "/htpasswd; }\n"
             << "    location /close/ { keepalive_timeout 0; }\n"
             << locations << "\n"
             << "  }\n";
        if (tls_port_)
            conf << "  server {\n"
                 << "    listen 127.0.0.1:" << tls_port_ << " ssl http2;\n"
                 << "    ssl_certificate " << tls_cert << ";\n"
                 << "    ssl_certificate_key " << tls_key << ";\n"
                 << "    root " << root << ";\n"
                 << locations << "\n"
                 << "  }\n";
        conf << "}\n";
        // Closing flushes the file before the fork, so nginx reads it whole and the child inherits
        // no unwritten text.
        conf.close();

        const pid_t pid = ::fork();
        // With the daemon off, nginx's master process keeps the forked pid, so the signals and
        // waits of this class reach it. If the exec fails, _exit ends the child without running
        // the test program's exit handlers.
        if (pid == 0) {
            const std::string bin = NginxBinary();
            const std::string prefix = work_dir + "/";
            const std::string conf_path = work_dir + "/nginx.conf";
            const std::string err = work_dir + "/error.log";
            ::execl(bin.c_str(), bin.c_str(), "-p", prefix.c_str(), "-e", err.c_str(), "-c", conf_path.c_str(), "-g",
                    "daemon off;", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait, bounded, until it listens, or until it has given up (a port taken meanwhile).
        for (int i = 0; i < 100; ++i) {
            // pid_ is set only once the plain port accepts a connection, which also ends the outer
            // loop.
            if (Accepts(port_)) {
                pid_ = pid;
                break;
            }
            int status;
            // The child has ended and is reaped here, so the next attempt can start without
            // waiting out the 5 seconds.
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A result of 0 means the child still runs without listening. One already reaped above
        // gives -1, so no signal goes to a pid that is no longer ours.
        if (pid_ < 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (pid_ < 0) port_ = 0;
}

NginxServer::~NginxServer() {
    // Without a started server pid_ is -1, and kill with -1 would signal every process the user
    // may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Allows about 5 seconds, 100 waits of 50 ms, for a normal shutdown before SIGKILL. The
    // waitpid call also reaps the process, so no zombie is left.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::TlsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(tls_port_) + path;
}

std::string NginxServer::AccessLog() const {
    std::ifstream in(work_dir_ + "/access.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string NginxServer::AccessLogWith(const std::string& text) const {
    std::string log = AccessLog();
    // When the text does not turn up in time, the log is returned without it, so the caller must
    // still check.
    for (int i = 0; i < 100 && log.find(text) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = AccessLog();
    }
    return log;
}

std::vector<std::string> NginxServer::AccessLogDuring(const std::function<void()>& run) const {
    // The log's size marks where the new lines begin, which works because nginx only appends to
    // it.
    const size_t before = AccessLog().size();
    run();
    std::vector<std::string> lines;
    std::istringstream log(AccessLog().substr(before));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> NginxServer::AccessLogDuring(const std::string& uri, const std::function<void()>& run) const {
    std::vector<std::string> lines;
    for (std::string& line : AccessLogDuring(run))
        if (line.find(" " + uri + " ") != std::string::npos) lines.push_back(std::move(line));
    return lines;
}

uint64_t NginxServer::BodyBytesDuring(const std::function<void()>& run) const {
    uint64_t bytes = 0;
    // Counts bodies without headers, as $body_bytes_sent does.
    for (const std::string& line : AccessLogDuring(run)) bytes += std::stoull(AccessLogField(line, 3));
    return bytes;
}

std::string AccessLogField(const std::string& line, int n) {
    std::istringstream in(line);
    std::string word;
    // Reads n + 1 words and keeps the last: in GET /a 206 512, n = 3 gives 512.
    for (int i = 0; i <= n; ++i) in >> word;
    return word;
}

}  // namespace skiffrail::test
