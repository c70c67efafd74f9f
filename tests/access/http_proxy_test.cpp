// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "access/http_proxy.h"

namespace skiffrail {
namespace {

struct ProxyCase {
    const char* url;
    std::vector<std::pair<const char*, const char*>> env;
    std::string proxy;
};

// The proxy variables as curl reads them.
TEST(HttpProxy, ProxyForAnAddress) {
    const char* const kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    const ProxyCase cases[] = {
        {"http://example.com/a.zip", {}, ""},
        {"http://example.com/a.zip", {{"http_proxy", "http://p:3128"}}, "http://p:3128"},
        {"http://example.com/a.zip", {{"HTTP_PROXY", "http://p:3128"}}, ""},
        {"https://example.com/a.zip", {{"http_proxy", "http://p:3128"}}, ""},
        {"https://example.com/a.zip", {{"HTTPS_PROXY", "http://u:pw@s:8080"}}, "http://u:pw@s:8080"},
        {"https://example.com/a.zip", {{"https_proxy", "s1"}, {"HTTPS_PROXY", "s2"}}, "s1"},
        {"http://example.com/a.zip", {{"ALL_PROXY", "socks5://a:1080"}}, "socks5://a:1080"},
        {"http://example.com/a.zip", {{"http_proxy", "h"}, {"all_proxy", "a"}}, "h"},
        {"http://www.example.com/a.zip", {{"http_proxy", "h"}, {"no_proxy", "example.com"}}, ""},
        {"http://example.com/a.zip", {{"http_proxy", "h"}, {"NO_PROXY", " other.org, .example.com"}}, ""},
        {"http://notexample.com/a.zip", {{"http_proxy", "h"}, {"no_proxy", "example.com"}}, "h"},
        {"http://EXAMPLE.com:8080/a.zip", {{"http_proxy", "h"}, {"no_proxy", "example.COM"}}, ""},
        {"http://10.1.2.3/a.zip", {{"http_proxy", "h"}, {"no_proxy", "10.0.0.0/8"}}, ""},
        {"http://11.1.2.3/a.zip", {{"http_proxy", "h"}, {"no_proxy", "10.0.0.0/8"}}, "h"},
        {"http://[::1]:8080/a.zip", {{"http_proxy", "h"}, {"no_proxy", "::1"}}, ""},
        {"http://example.com/a.zip", {{"http_proxy", "h"}, {"no_proxy", "*"}}, ""},
    };
    for (const auto& c : cases) {
        for (const char* name : kNames) ::unsetenv(name);
        std::string trace = c.url;
        for (const auto& [name, value] : c.env) {
            ::setenv(name, value, 1);
            trace += std::string(" ") + name + "=" + value;
        }
        EXPECT_EQ(ProxyFor(c.url), c.proxy) << trace;
    }
    for (const char* name : kNames) ::unsetenv(name);
}

struct ProxyPeerCase {
    const char* proxy;
    const char* host;
    int port;
};

// Where a failure text says the proxy was reached; its credentials are never part of it.
TEST(HttpProxy, HostPortOfProxy) {
    const ProxyPeerCase cases[] = {
        {"http://p:3128", "p", 3128}, {"p:3128", "p", 3128},   {"p", "p", 1080},
        {"http://u:pw@p", "p", 1080}, {"HTTPS://s", "s", 443}, {"https://u:pw@s:8443", "s", 8443},
        {"socks5://a", "a", 1080},
    };
    for (const auto& c : cases) {
        const HostPort hp = HostPortOfProxy(c.proxy);
        EXPECT_EQ(hp.host, c.host) << c.proxy;
        EXPECT_EQ(hp.port, c.port) << c.proxy;
    }
}

}  // namespace
}  // namespace skiffrail
