// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_map>

#include "core/entry_texts.h"

namespace skiffrail {

// The type name of a member name: the file-class lookup that the program's roots hand to the
// session; without one, members get no type name.
using TypeNameLookup = std::string (*)(const std::string& name);

// A name's extension: from the last "." of its last part (after the last "/" or "\") on; empty
// when that part has no ".".
std::string ExtensionOf(const std::string& name);

// Type names by extension for one walk: a type name depends on the extension alone, the file
// classes do not change while one archive is listed, and a lookup for every member would cost a
// large part of the walk. One thread at a time.
class TypeNameCache {
public:
    explicit TypeNameCache(TypeNameLookup lookup) : lookup_(lookup) {}

    const SharedText& TypeNameOf(const std::string& name);

private:
    TypeNameLookup lookup_;
    std::unordered_map<std::string, SharedText> names_;
};

}  // namespace skiffrail
