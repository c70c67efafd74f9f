#pragma once

#include <optional>
#include <string>

namespace skiffrail {

// The keys that the shared MIME database gives the classes root: ".ext" whose default value is
// the MIME type's name, "type/subtype" whose default value is its comment, and
// "type/subtype\DefaultIcon" whose default value is its generic icon name and ",0".
// Nothing when SKIFFRAIL_NO_MIME=1. Safe from any thread.
bool MimeKeyExists(const std::string& key);
std::optional<std::string> MimeDefaultValue(const std::string& key);

}  // namespace skiffrail
