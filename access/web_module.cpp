// SPDX-License-Identifier: GPL-3.0-or-later
// The web module (libskiffrail_web.so): the web source with libcurl behind it, loaded by a
// program that lists web addresses only when it meets one (LoadedWebSource).
#include <type_traits>

#include "access/web_source.h"

extern "C" __attribute__((visibility("default"))) skiffrail::WebSource* skiffrail_web_source_3(
    const skiffrail::HttpTarget* target, bool fast, skiffrail::TThreadInfo* listing) {
    return skiffrail::LinkedWebSource(*target, fast, *listing).release();
}

static_assert(std::is_same_v<decltype(&skiffrail_web_source_3), skiffrail::WebModuleEntry>,
              "the entry that LoadedWebSource looks up");
