// Runs one directory reader (chosen at build time by SKIFFRAIL_FUZZ_READER, after its format's
// probe SKIFFRAIL_FUZZ_PROBE when it has one) over the fuzzer's bytes, with and without the
// archive's size, and renders every entry it lists.
#include <cstdint>
#include <cstdlib>

#include "access/block_reader.h"
#include "access/memory_source.h"
#include "core/listing_state.h"
#include "readers/directory_readers.h"
#include "readers/field_texts.h"
#include "readers/utf8_text.h"

using namespace skiffrail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(kArchiveReach)) return 0;
    for (bool tellSize : {true, false}) {
        MemorySource source(data, size, tellSize);
        ResetListingState();
        UseSource(&source);
#ifdef SKIFFRAIL_FUZZ_PROBE
        // The search for an archive behind other bytes, as detection runs it before the reader.
        SKIFFRAIL_FUZZ_PROBE();
        ResetListingState();
#endif
        SKIFFRAIL_FUZZ_READER();
        // Whatever the bytes, the walk ends with no reader running and every row numbered.
        if (FileInfo.EntriesRead != -1 || FileInfo.BytesRead != -1) std::abort();
        Entries.WithLock([](std::vector<TEntry_Rec>& rows) {
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].Position != static_cast<int32_t>(i + 1)) std::abort();
                // Whatever the name's bytes and marks, what is shown is text.
                const auto texts = EntryColumnTexts(rows[i], i % 2 == 1);
                if (!IsValidUtf8(texts[0]) || !IsValidUtf8(CommentText(rows[i]))) std::abort();
                LowerCaseName(rows[i]);
            }
            return 0;
        });
        UseSource(nullptr);
    }
    return 0;
}
