// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An archive in memory listed by its format's reader as skiffrail-get lists it, then members
// taken out of it into a sink that keeps their bytes, counting the bytes read from the archive.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/memory_source.h"
#include "extract/extract_members.h"
#include "formats/archive_format.h"
#include "formats/linked_libraries.h"
#include "readers/walk.h"
#include "support/own_listing.h"

namespace skiffrail::test {

// A memory source that counts the bytes read from it.
class CountingSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    void Read(uint64_t offset, uint64_t count, uint8_t* out) override {
        read += count;
        MemorySource::Read(offset, count, out);
    }
    uint64_t read = 0;
};

// Keeps what each member wrote, in the order begun; the members named in failWrites cannot be
// written ("disk full"), those in skip are kept as they are, and a stop is requested when the
// one named stopAt begins.
class KeepingSink : public MemberSink {
public:
    Start Begin(const MemberToExtract& member, std::string&) override {
        current_ = member.name;
        if (skip.count(current_)) return Start::Skip;
        if (current_ == stopAt && thread) thread->RequestEnd(OutcomeCode::Aborted);
        bytes[current_].clear();
        begun.push_back(current_);
        return Start::Write;
    }
    bool Write(const uint8_t* data, size_t count, std::string& why) override {
        if (failWrites.count(current_)) {
            why = "disk full";
            return false;
        }
        bytes[current_].append(reinterpret_cast<const char*>(data), count);
        return true;
    }
    bool Finish(End, std::string&) override { return true; }

    std::map<std::string, std::string> bytes;
    std::vector<std::string> begun;
    std::set<std::string> failWrites, skip;
    std::string stopAt;
    TThreadInfo* thread = nullptr;

private:
    std::string current_;
};

struct Listed {
    std::string bytes;
    const ArchiveFormat& format;
    OwnListing own;
    MemberPlaces places;
    std::vector<MemberToExtract> members;

    Listed(std::string archive, const ArchiveFormat& archiveFormat) : bytes(std::move(archive)), format(archiveFormat) {
        MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
        const ListingRecords listing = own.Records();
        ResetListingState(listing);
        {
            Walk walk(listing, &source, nullptr, NameCodePage{});
            walk.KeepPlaces(&places);
            format.NewReader()->Read(walk);
        }
        own.rows.WithLock([&](EntryRows& entries) {
            for (size_t i = 0; i < entries.size(); ++i)
                members.push_back({entries[i].Name, entries[i].Size, entries[i].Compressed, entries[i].CRC,
                                   entries[i].DateTime, places[i]});
            return 0;
        });
    }

    struct Result {
        KeepingSink sink;
        std::map<std::string, MemberReport> reports;
        std::vector<std::string> reported;  // the members' names in the order reported
        uint64_t read = 0;                  // bytes read from the archive
    };
    // Takes out the members named, in the listing's order (all when none); prepare may set up
    // the sink first.
    template <typename Prepare>
    Result Extract(const std::vector<std::string>& names, Prepare prepare) {
        std::vector<MemberToExtract> chosen;
        for (const MemberToExtract& m : members)
            if (names.empty() || std::find(names.begin(), names.end(), m.name) != names.end()) chosen.push_back(m);
        Result r;
        CountingSource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
        TThreadInfo thread;
        r.sink.thread = &thread;
        prepare(r.sink);
        format.Extract({source, r.sink, thread, LinkedExtractLibraries(),
                        [&r](const MemberToExtract& m, const MemberReport& report) {
                            r.reports[m.name] = report;
                            r.reported.push_back(m.name);
                        },
                        places.extras.get()},
                       chosen);
        r.read = source.read;
        return r;
    }
    Result Extract(const std::vector<std::string>& names = {}) {
        return Extract(names, [](KeepingSink&) {});
    }
};

}  // namespace skiffrail::test
