// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/http_source.h"
#include "access/web_source.h"

namespace skiffrail {

// Constructs the web source directly in the calling binary, without dlopen, so it never returns
// null.
std::unique_ptr<WebSource> LinkedWebSource(HttpTarget target, bool fast, TThreadInfo& listing) {
    return std::make_unique<HttpSource>(std::move(target), fast, listing);
}

}  // namespace skiffrail
