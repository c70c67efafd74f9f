#include "readers/type_names.h"

#include <atomic>
#include <utility>

namespace skiffrail {

namespace {

std::atomic<TypeNameLookup> g_lookup{nullptr};

}  // namespace

void SetTypeNameLookup(TypeNameLookup lookup) { g_lookup = lookup; }

std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

const std::string& TypeNameCache::TypeNameOf(const std::string& name) {
    std::string extension = ExtensionOf(name);
    auto it = names_.find(extension);
    if (it == names_.end()) {
        const TypeNameLookup lookup = g_lookup.load();
        it = names_.emplace(std::move(extension), lookup ? lookup(name) : std::string()).first;
    }
    return it->second;
}

}  // namespace skiffrail
