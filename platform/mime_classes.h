// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace skiffrail {

// The keys that the shared MIME database gives the classes root: ".ext" whose default value is
// the MIME type's name, "type/subtype" whose default value is its comment, and
// "type/subtype\DefaultIcon" whose default value is its generic icon name and ",0".
// The default value of such a key, or nothing when the database gives no key of that path or
// SKIFFRAIL_NO_MIME=1. Safe from any thread.
std::optional<std::string> MimeDefaultValue(const std::string& key);

}  // namespace skiffrail
