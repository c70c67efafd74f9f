// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract_members.h"
#include "readers/walk.h"

namespace skiffrail {

// One listing's reader of a format, made for that listing alone: what its probe learned (a ZIP's
// central directory) stays here for the walk that follows, so the probe and the reader are given
// the same walk.
class FormatReader {
public:
    virtual ~FormatReader() = default;
    // Whether the archive is of the format though its first bytes do not say so (bytes in front
    // of it, a mark elsewhere); asked only when no format's first bytes match.
    virtual bool FoundElsewhere(Walk&) { return false; }
    // Walks the archive behind the walk's source on the listing's worker thread, appends one
    // entry per member and publishes its progress; bytes it cannot take for the format end the
    // listing as damage, the members found kept.
    virtual void Read(Walk& walk) = 0;
};

// Whether an archive's first bytes (as many as detection reads, or the whole archive when it is
// shorter) begin one of a format whose mark is a whole header rather than fixed bytes.
using HeaderCheck = bool (*)(std::string_view firstBytes);

// What a format is, for people and for detection.
struct FormatFacts {
    std::string_view tag = {};   // kept in FileInfo.Format
    std::string_view name = {};  // as the usage texts and the About box name it
    std::vector<std::string_view> mimeTypes = {};
    std::vector<std::string_view> namePatterns = {};  // for the file dialog's filter ("*.zip")
    std::string_view filterCaption = {};              // the filter's line for them ("ZIP archives")
    bool keepsCrc = true;                             // whether its members carry a CRC of their data (ListedCrc)
    // The bytes it begins with, or empty for a format found by its header check or its probe.
    std::string_view signature = {};
    // For a format whose mark is a header at the start: asked before the signatures, since that
    // header's first bytes may be anything (a TAR member named "PK...").
    HeaderCheck headerAtStart = nullptr;
    // How many bytes its reader reads first, which detection reads, so that a web source serves
    // that read again.
    uint64_t firstRead = 0;
};

// An archive format: its facts, a reader for each listing, where a member's data lies, and how
// its members come out (one by one from where their data lies, unless the format takes them out
// its own way).
class ArchiveFormat : public MemberDataFinder {
public:
    explicit ArchiveFormat(FormatFacts facts) : facts_(std::move(facts)) {}
    const FormatFacts& Facts() const { return facts_; }

    virtual std::unique_ptr<FormatReader> NewReader() const = 0;
    // The CRC a member's data must have as its listing read it; none for a format that keeps
    // none (the member is then checked by size alone).
    std::optional<uint32_t> ListedCrc(const MemberToExtract& m) const {
        return facts_.keepsCrc ? std::optional(m.crc) : std::nullopt;
    }
    // For a format whose members come out one by one (those that override Extract need none).
    std::optional<MemberData> FindMemberData(const ExtractRun&, const MemberToExtract&,
                                             std::string& why) const override {
        why = "members of this format cannot come out one by one";
        return std::nullopt;
    }
    virtual void Extract(const ExtractRun& run, const std::vector<MemberToExtract>& members) const {
        ExtractEachMember(run, *this, members);
    }

private:
    FormatFacts facts_;
};

// A directory reader and a probe as functions, for formats whose probe learns nothing their
// reader needs.
using DirectoryReader = void (*)(Walk& walk);
using FormatProbe = bool (*)(Walk& walk);

class FunctionReader : public FormatReader {
public:
    explicit FunctionReader(DirectoryReader read, FormatProbe probe = nullptr) : read_(read), probe_(probe) {}
    bool FoundElsewhere(Walk& walk) override { return probe_ && probe_(walk); }
    void Read(Walk& walk) override { read_(walk); }

private:
    DirectoryReader read_;
    FormatProbe probe_;
};

}  // namespace skiffrail
