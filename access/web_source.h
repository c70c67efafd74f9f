#pragma once

#include <memory>
#include <string>

#include "access/archive_source.h"
#include "core/listing_state.h"

namespace skiffrail {

// The archive a source reads: its address (without credentials) and the credentials to send.
struct HttpTarget {
    std::string address;
    std::string login;
    std::string password;
};

// What the server answered when asked for the archive: the status code and the status line
// without its first word, or code 0 and the failure's text ("Host not found: example.com") when
// no usable answer came.
struct HttpProbe {
    int code = 0;
    std::string text;
    // A 401's: the realm the server named (RealmOf), and whether the request carried credentials
    // that it refused.
    std::string realm;
    bool login_refused = false;
};

// An archive on a web server, as the session sees it: the source of its blocks, and the HEAD
// request with its login question before the first block. HttpSource is the one kind; the
// session reaches it through this, so that a program which lists local files can leave libcurl
// unloaded until a web address comes.
class WebSource : public ArchiveSource {
public:
    // A HEAD request for the archive (see HttpSource::Probe). Ends nothing: the caller judges the
    // answer.
    virtual HttpProbe Probe() = 0;
    // Where the requests go: the address given, or where its redirects led.
    virtual const std::string& Address() const = 0;
    // The credentials for the requests from now on, for the server of Address(), which asked.
    virtual void SetCredentials(std::string login, std::string password) = 0;
};

// Makes the web source of one listing; nothing when it cannot, after ending the listing with the
// reason (TThreadInfo::EndListing).
using WebSourceMaker = std::unique_ptr<WebSource> (*)(HttpTarget target, bool fast, TThreadInfo& listing);

// The web source from the web module (kWebModuleFile), loaded by the first call and kept loaded.
// When it cannot be loaded, the listing ends with "Error: Web addresses need FILE: REASON".
std::unique_ptr<WebSource> LoadedWebSource(HttpTarget target, bool fast, TThreadInfo& listing);

// The web source linked into the program itself (the web library, libcurl with it).
std::unique_ptr<WebSource> LinkedWebSource(HttpTarget target, bool fast, TThreadInfo& listing);

// The web module's file name, found through the program's run path: beside the program in the
// build tree, in the program's library folder once installed.
inline constexpr char kWebModuleFile[] = "libskiffrail_web.so";

// The web module's one entry: a new web source, owned by the caller. Its name carries the
// module's interface, so that a module from another build is refused rather than misread.
inline constexpr char kWebModuleEntry[] = "skiffrail_web_source_2";
using WebModuleEntry = WebSource* (*)(const HttpTarget* target, bool fast, TThreadInfo* listing);

}  // namespace skiffrail
