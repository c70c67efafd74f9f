// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "access/http_address.h"

namespace skiffrail {

// The proxy for an address as curl takes it from the environment: https_proxy (or HTTPS_PROXY)
// for https, http_proxy for http (the upper-case HTTP_PROXY is left out, as curl leaves it: a
// CGI program finds there a header that any client may send), else all_proxy (ALL_PROXY); none
// when no_proxy (NO_PROXY) names the host ("*", a host or domain, an IP address or a CIDR block).
// Empty: no proxy.
std::string ProxyFor(const std::string& url);

// The host and port a request reaches the proxy at, as libcurl reads its address: one without a
// scheme is an http proxy, and one without a port listens on 443 for https://, else on 1080.
HostPort HostPortOfProxy(const std::string& proxy);

}  // namespace skiffrail
