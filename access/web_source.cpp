// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/web_source.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace skiffrail {

namespace {

// The module's entry, or why there is none: loaded once, kept for the program's life (its
// sources' code must stay mapped while they live).
struct WebModule {
    WebModuleEntry entry = nullptr;
    std::string file;  // the module's path, or its name when it was not found
    std::string why;
};

// The folder of the running program, without the final "/"; empty when it cannot be told.
std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    std::string text(path.data(), static_cast<size_t>(n));
    return text.substr(0, text.rfind('/'));
}

// dlerror() begins with the file's path, which the listing's text gives already.
std::string Reason(const std::string& file, const char* error) {
    std::string text = error ? error : "unknown error";
    if (text.rfind(file + ": ", 0) == 0) text.erase(0, file.size() + 2);
    return text;
}

WebModule Load() {
    WebModule module;
    module.file = kWebModuleFile;
    // By its full path beside the program (the build tree) or in the program's library folder
    // (installed), never through the library search path, which a program without a run path
    // keeps short: every library it needs is looked up along it.
    const std::string folder = ProgramFolder();
    std::string found;
    for (const std::string& dir : {folder, folder + "/" + SKIFFRAIL_MODULE_DIR}) {
        struct stat st {};
        const std::string path = dir + "/" + kWebModuleFile;
        if (!folder.empty() && ::stat(path.c_str(), &st) == 0) {
            found = path;
            break;
        }
    }
    if (found.empty()) {
        module.why = "not found beside the program nor in " + folder + "/" + SKIFFRAIL_MODULE_DIR;
        return module;
    }
    module.file = found;
    // A missing library shows here. Functions are bound at their first call, as the program's own
    // are: binding all of libcurl's chain (TLS, SSH, LDAP, Kerberos) now would cost more than the
    // listing; the module's link has checked that each of its symbols is there.
    void* handle = ::dlopen(found.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        module.why = Reason(found, ::dlerror());
        return module;
    }
    module.entry = reinterpret_cast<WebModuleEntry>(::dlsym(handle, kWebModuleEntry));
    if (!module.entry) module.why = Reason(found, ::dlerror());
    return module;
}

}  // namespace

std::unique_ptr<WebSource> LoadedWebSource(HttpTarget target, bool fast, TThreadInfo& listing) {
    static const WebModule module = Load();
    if (!module.entry) {
        listing.EndListing(OutcomeCode::Failed, "Error: Web addresses need " + module.file + ": " + module.why);
        return nullptr;
    }
    return std::unique_ptr<WebSource>(module.entry(&target, fast, &listing));
}

}  // namespace skiffrail
