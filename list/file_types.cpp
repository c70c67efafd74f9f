#include "list/file_types.h"

namespace skiffrail {

// Without a file-class database every extension is unknown: "File", or the extension's name
// in quotes before it.
std::string GetFileTypeName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "File";
    return "\"" + name.substr(dot + 1) + "\" File";
}

}  // namespace skiffrail
