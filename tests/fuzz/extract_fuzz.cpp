// SPDX-License-Identifier: GPL-3.0-or-later
// Lists an archive with its format's reader (the format named by SKIFFRAIL_FUZZ_FORMAT,
// fuzz_format.h), keeping the members' places, and takes every member out as skiffrail-get does,
// so that the decoders of our own (ARJ's methods, deflate64), 7z's folder walk and the libraries'
// meet hostile member data.
#include <cstdint>
#include <cstdlib>

#include "access/memory_source.h"
#include "core/listing_state.h"
#include "extract/extract_members.h"
#include "formats/linked_libraries.h"
#include "readers/walk.h"
#include "tests/fuzz/fuzz_format.h"
#include "tests/support/own_listing.h"

using namespace skiffrail;

namespace {

// Counts the bytes instead of writing them; refuses a member past a bound, so that data that
// claims a huge size does not keep the fuzzer busy.
class CountingSink : public MemberSink {
public:
    Start Begin(const MemberToExtract& member, std::string&) override {
        size_ = member.size;
        written_ = 0;
        return Start::Write;
    }
    bool Write(const uint8_t*, size_t count, std::string& why) override {
        written_ += count;
        // Nothing past the member's size is written, whatever the decoder.
        if (written_ > size_) std::abort();
        if (written_ <= kBound) return true;
        why = "enough";
        return false;
    }
    bool Finish(End, std::string&) override { return true; }

private:
    static constexpr uint64_t kBound = 1 << 20;
    uint64_t size_ = 0, written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test::FuzzedFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(kArchiveReach)) return 0;
    const ArchiveFormat& format = test::FuzzedFormat();
    MemorySource source(data, size, true);
    static test::OwnListing own;
    const ListingRecords listing = own.Records();
    ResetListingState(listing);
    MemberPlaces places;
    {
        Walk walk(listing, &source, nullptr, NameCodePage{});
        walk.KeepPlaces(&places);
        format.NewReader()->Read(walk);
    }
    std::vector<MemberToExtract> members;
    own.rows.WithLock([&](EntryRows& entries) {
        for (size_t i = 0; i < entries.size() && i < places.size(); ++i)
            members.push_back({"m", entries[i].Size, entries[i].Compressed, entries[i].CRC, 0.0, places[i]});
        return 0;
    });
    // Even the members of a listing that ended with damage are taken out: the extraction must
    // hold on its own. It starts from a fresh outcome, as skiffrail-get's does.
    own.thread.ResetOutcome();
    CountingSink sink;
    format.Extract({source, sink, own.thread, LinkedExtractLibraries(), nullptr, places.extras.get()}, members);
    return 0;
}
