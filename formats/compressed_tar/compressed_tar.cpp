// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <string_view>

#include "core/ascii_text.h"
#include "formats/compressed_tar/compressed_tar_archive_format.h"
#include "readers/walk.h"

namespace skiffrail {

namespace {

// The compressions a TAR is commonly kept in, by the bytes their streams begin with.
struct Compression {
    std::string_view name;
    std::string_view signature;
};
constexpr Compression kCompressions[] = {
    {"gzip", std::string_view("\x1F\x8B", 2)},
    {"bzip2", "BZh"},
    {"xz", std::string_view("\xFD"
                            "7zXZ\0",
                            6)},
    {"Zstandard", std::string_view("\x28\xB5\x2F\xFD", 4)},
    {"lzip", "LZIP"},
    {"compress", std::string_view("\x1F\x9D", 2)},
};

// Names of compressed TARs, lower-cased.
constexpr std::string_view kTarEndings[] = {".tar.gz", ".tgz",      ".taz",   ".tar.bz2", ".tbz",  ".tbz2",
                                            ".tb2",    ".tar.xz",   ".txz",   ".tar.zst", ".tzst", ".tar.lz",
                                            ".tlz",    ".tar.lzma", ".tar.z", ".tar.zstd"};
constexpr size_t kHeadRead = 512;
constexpr uint8_t kGzipNameFlag = 0x08, kGzipExtraFlag = 0x04;

const Compression* CompressionOf(const BlockView& head) {
    for (const Compression& c : kCompressions)
        if (head.Text(0, c.signature.size()) == c.signature) return &c;
    return nullptr;
}

// The address's last part as a name: a web address without its query and fragment.
std::string AddressName(const TFileInfo& file) {
    std::string name = file.Address;
    if (file.SourceKind == "HTTP") name = name.substr(0, name.find_first_of("?#"));
    return AsciiLower(name);
}

bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// The original name gzip keeps when it compresses a file, after the fixed header (and the extra
// field, when there is one).
std::string GzipOriginalName(const BlockView& head) {
    const uint8_t flags = head.U8(3);
    if (!(flags & kGzipNameFlag)) return {};
    size_t at = 10;
    if (flags & kGzipExtraFlag) at += 2 + head.U16(10);
    return AsciiLower(head.ZText(at));
}

}  // namespace

bool CompressedTarNamed(Walk& walk) {
    const BlockView head = walk.ReadBlock(0, kHeadRead);
    const Compression* c = CompressionOf(head);
    if (!c || walk.ReadFailed()) return false;
    if (c->name == "gzip" && EndsWith(GzipOriginalName(head), ".tar")) return true;
    const std::string name = AddressName(walk.Listing().File);
    for (std::string_view ending : kTarEndings)
        if (EndsWith(name, ending)) return true;
    return false;
}

void RefuseCompressedTar(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    const Compression* c = CompressionOf(walk.ReadBlock(0, kHeadRead));
    const std::string how = c ? " (" + std::string(c->name) + ")" : "";
    walk.Listing().Thread.EndListing(OutcomeCode::Failed,
                                     "Error: A compressed TAR" + how + " cannot be listed without reading it all");
    walk.End();
}

}  // namespace skiffrail
