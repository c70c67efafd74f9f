// SPDX-License-Identifier: GPL-3.0-or-later
// ResolveLocation asks libcurl's URL parser, so it lives with the web source and not with the
// address helpers that every program links.
#include <curl/curl.h>
#include <memory>

#include "access/http_address.h"

namespace skiffrail {

std::string ResolveLocation(const std::string& base, const std::string& location) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, RequestUrl(base).c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, EncodeUnsafeBytes(location, 0).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK)
        return {};
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return {};
    std::string resolved = text;
    curl_free(text);
    return resolved;
}

}  // namespace skiffrail
