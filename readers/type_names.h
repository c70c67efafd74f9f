#pragma once

#include <string>
#include <unordered_map>

namespace skiffrail {

// The type name of a member name. The program's roots hand in the file-class lookup once at
// start; without one, members get no type name.
using TypeNameLookup = std::string (*)(const std::string& name);
void SetTypeNameLookup(TypeNameLookup lookup);

// A name's extension: from its last "." on, whatever separators follow it; empty without a ".".
std::string ExtensionOf(const std::string& name);

// Type names by extension for one walk: a type name depends on the extension alone, the file
// classes do not change while one archive is listed, and a lookup for every member would cost a
// large part of the walk. One thread at a time.
class TypeNameCache {
public:
    const std::string& TypeNameOf(const std::string& name);
    void Clear() { names_.clear(); }

private:
    std::unordered_map<std::string, std::string> names_;
};

}  // namespace skiffrail
