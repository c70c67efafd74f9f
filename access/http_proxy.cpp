// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/http_proxy.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "core/ascii_text.h"

namespace skiffrail {

namespace {

// Picks the proxy for a request from environment variables and works out where that proxy listens.
// ProxyFor reads the variable for the URL's scheme, then the general one, and drops the result
// when NoProxyNames matches the host. Literal IP hosts are compared bit by bit through IpBytes and
// IpInEntry, other hosts by dotted suffix. Nothing is cached, so each call reads the environment
// anew.
std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The bytes of an IP address, or nothing for a name.
std::optional<std::string> IpBytes(const std::string& text) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return std::string(reinterpret_cast<char*>(bytes), 4);
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return std::string(reinterpret_cast<char*>(bytes), 16);
    return std::nullopt;
}

// Whether an IP address lies in an entry of no_proxy: an address, or a CIDR block.
bool IpInEntry(const std::string& ip, const std::string& entry) {
    const size_t slash = entry.find('/');
    const std::optional<std::string> net = IpBytes(entry.substr(0, slash));
    // The byte count, 4 or 16, tells the families apart, so an IPv4 host never matches an IPv6
    // entry.
    if (!net || net->size() != ip.size()) return false;
    size_t bits = ip.size() * 8;
    if (slash != std::string::npos) {
        const char* first = entry.data() + slash + 1;
        const char* last = entry.data() + entry.size();
        const auto [ptr, ec] = std::from_chars(first, last, bits);
        if (ec != std::errc() || ptr != last || bits > ip.size() * 8) return false;
    }
    for (size_t i = 0; i < bits; ++i) {
        const int mask = 0x80 >> (i % 8);
        if ((ip[i / 8] & mask) != ((*net)[i / 8] & mask)) return false;
    }
    return true;
}

// Whether no_proxy names the host: "*", the host itself or a domain above it, or for an IP
// address, the address or a block that holds it. Entries are separated by commas.
bool NoProxyNames(std::string host, const std::string& list) {
    host = AsciiLower(host);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::optional<std::string> ip = IpBytes(host);
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop; an empty list gives one empty
    // entry, which matches nothing.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = AsciiLower(TrimmedBlanks(list.substr(start, end - start)));
        start = end + 1;
        if (entry == "*") return true;
        if (entry.size() > 1 && entry.front() == '[') entry = entry.substr(1, entry.find(']') - 1);
        if (ip) {
            if (IpInEntry(*ip, entry)) return true;
            // An IP host skips the suffix test, or an entry "0.0.1" would match 127.0.0.1.
            continue;
        }
        while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        while (!entry.empty() && entry.back() == '.') entry.pop_back();
        if (entry.empty()) continue;
        // The dot check lets "example.org" cover "a.example.org" but not "badexample.org".
        if (host == entry ||
            (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
             host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

}  // namespace

std::string ProxyFor(const std::string& url) {
    auto first_set = [](const char* lower, const char* upper) {
        std::string value = EnvText(lower);
        // A variable set to the empty string counts as unset, so the search goes on.
        return value.empty() && upper ? EnvText(upper) : value;
    };
    std::string proxy =
        IsHttpsAddress(url) ? first_set("https_proxy", "HTTPS_PROXY") : first_set("http_proxy", nullptr);
    if (proxy.empty()) proxy = first_set("all_proxy", "ALL_PROXY");
    if (proxy.empty() || NoProxyNames(HostPortOf(url).host, first_set("no_proxy", "NO_PROXY"))) return {};
    return proxy;
}

HostPort HostPortOfProxy(const std::string& proxy) {
    const bool scheme = proxy.find("://") != std::string::npos;
    HostPort hp = HostPortOf(scheme ? proxy : "http://" + proxy);
    if (hp.port < 0) hp.port = AsciiLower(proxy.substr(0, 8)) == "https://" ? 443 : 1080;
    return hp;
}

}  // namespace skiffrail
