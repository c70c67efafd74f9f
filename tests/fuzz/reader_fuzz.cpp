// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one format's probe and reader (the format named by SKIFFRAIL_FUZZ_FORMAT, fuzz_format.h)
// over the fuzzer's bytes, with and without the archive's size, and renders every entry it lists.
#include <cstdint>
#include <cstdlib>

#include "access/memory_source.h"
#include "core/listing_state.h"
#include "core/utf8_text.h"
#include "readers/field_texts.h"
#include "readers/walk.h"
#include "tests/fuzz/fuzz_format.h"
#include "tests/support/own_listing.h"

using namespace skiffrail;

namespace {

// Bytes in memory read as a web server is in the fast listing: few large reads, with every byte
// at hand (a small archive in one window) or none.
class FewReadsSource : public MemorySource {
public:
    FewReadsSource(const uint8_t* data, size_t size, bool tellSize, bool atHand)
        : MemorySource(data, size, tellSize), at_hand_(atHand) {}
    bool PrefersFewReads() const override { return true; }
    bool Holds(uint64_t, uint64_t) const override { return at_hand_; }

private:
    bool at_hand_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test::FuzzedFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(kArchiveReach)) return 0;
    const ArchiveFormat& format = test::FuzzedFormat();
    // As a local file, with and without its size; then as a web server in the fast listing.
    for (int way = 0; way < 4; ++way) {
        const bool tellSize = way != 1;
        FewReadsSource few(data, size, tellSize, way == 3);
        MemorySource plain(data, size, tellSize);
        ArchiveSource& source = way >= 2 ? static_cast<ArchiveSource&>(few) : plain;
        // A listing of its own each time, as the session makes one.
        static test::OwnListing own;
        const ListingRecords listing = own.Records();
        ResetListingState(listing);
        // The search for an archive behind other bytes, as detection runs it before the reader
        // on the same walk (the reader then uses what it learned); every other way, the reader
        // alone, as after a signature.
        Walk walk(listing, &source, nullptr, NameCodePage{});
        const std::unique_ptr<FormatReader> reader = format.NewReader();
        if (way % 2 == 0) {
            (void)reader->FoundElsewhere(walk);
            ResetListingState(listing);
        }
        reader->Read(walk);
        // Whatever the bytes, the walk ends with no reader running and every row numbered.
        if (own.file.EntriesRead != -1 || own.file.BytesRead != -1) std::abort();
        own.rows.WithLock([](EntryRows& entries) {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].Position != static_cast<int32_t>(i + 1)) std::abort();
                // Whatever the name's bytes and marks, what is shown is text.
                const auto texts = EntryColumnTexts(entries[i], NameCodePage{}, i % 2 == 1);
                if (!IsValidUtf8(texts[0]) || !IsValidUtf8(CommentText(entries[i], NameCodePage{}))) std::abort();
                LowerCaseName(entries[i], NameCodePage{});
            }
            return 0;
        });
    }
    return 0;
}
