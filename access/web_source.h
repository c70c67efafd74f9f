// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "access/archive_source.h"
#include "core/listing_state.h"

namespace skiffrail {

// Which archive a server's answers described: its size and validators, as the first answer that
// gave them sent them; -1 and empty texts where none did.
struct ArchiveVersion {
    int64_t size = -1;
    std::string etag;           // quotes and "W/" included
    std::string last_modified;  // the date as sent
    bool ranged = false;        // the server answered a ranged GET with 206
};

// The archive a source reads: its address (without credentials), the credentials to send, and for
// an extraction the version its listing read, which every answer must describe again.
struct HttpTarget {
    std::string address;
    std::string login;
    std::string password;
    std::optional<ArchiveVersion> listed;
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
    // The archive that the answers so far described, for an extraction to ask for again.
    virtual ArchiveVersion Version() const = 0;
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
inline constexpr char kWebModuleEntry[] = "skiffrail_web_source_3";
using WebModuleEntry = WebSource* (*)(const HttpTarget* target, bool fast, TThreadInfo* listing);

}  // namespace skiffrail
