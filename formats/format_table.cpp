// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/format_table.h"

#include <algorithm>

#include "formats/arj/arj_archive_format.h"
#include "formats/cab/cab_archive_format.h"
#include "formats/compressed_tar/compressed_tar_archive_format.h"
#include "formats/iso9660/iso9660_archive_format.h"
#include "formats/rar/rar_archive_format.h"
#include "formats/sevenzip/sevenzip_archive_format.h"
#include "formats/tar/tar_archive_format.h"
#include "formats/zip/zip_archive_format.h"

namespace skiffrail {

namespace {

// A format with another reader: everything else is the original's.
class ReplacedReader : public ArchiveFormat {
public:
    // The base gets the original's facts, so tag, signature and header check match as before and
    // detection finds the replacement just where it found the original.
    ReplacedReader(const ArchiveFormat& original, DirectoryReader read)
        : ArchiveFormat(original.Facts()), original_(original), read_(read) {}

    // Each call makes a fresh reader of the original too, since its probe is still needed.
    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<Replaced>(original_.NewReader(), read_);
    }
    std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                             std::string& why) const override {
        return original_.FindMemberData(run, m, why);
    }
    void Extract(const ExtractRun& run, const std::vector<MemberToExtract>& members) const override {
        original_.Extract(run, members);
    }

private:
    // Splits the reader's two jobs: the probe goes to the original's reader, the listing to the
    // replacement function, so nothing the probe stored in that reader reaches read_.
    class Replaced : public FormatReader {
    public:
        Replaced(std::unique_ptr<FormatReader> original, DirectoryReader read)
            : original_(std::move(original)), read_(read) {}
        bool FoundElsewhere(Walk& walk) override { return original_->FoundElsewhere(walk); }
        void Read(Walk& walk) override { read_(walk); }

    private:
        std::unique_ptr<FormatReader> original_;
        DirectoryReader read_;
    };

    // A reference, not a copy: the original must outlive this object. When it is itself a
    // replacement, the table's owned_ keeps it alive.
    const ArchiveFormat& original_;
    DirectoryReader read_;
};

}  // namespace

// Works on a copy, so this table keeps its readers. An unknown tag gives an unchanged copy.
// Replacing the same tag twice wraps the first replacement, whose shared pointer came along with
// the copy.
FormatTable FormatTable::WithReader(std::string_view tag, DirectoryReader read) const {
    FormatTable table = *this;
    // A reference to the pointer, so that the assignment below changes the table's row and not a
    // local copy.
    for (const ArchiveFormat*& row : table.rows_) {
        if (row->Facts().tag != tag) continue;
        auto replaced = std::make_shared<ReplacedReader>(*row, read);
        row = replaced.get();
        // Rows are bare pointers; without this the replacement would die at the end of the loop
        // pass and leave its row dangling.
        table.owned_.push_back(std::move(replaced));
    }
    return table;
}

const FormatTable& StandardFormats() {
    // TAR by its first header; the others found by their probes only, asked before ZIP's probe,
    // which reads the archive's end and would take a ZIP stored as the last member for the whole.
    static const FormatTable formats({&TarFormat(), &Iso9660Format(), &CompressedTarFormat(), &ArjFormat(),
                                      &ZipFormat(), &CabFormat(), &SevenZipFormat(), &Rar5Format(), &Rar4Format()});
    return formats;
}

FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader) {
    return StandardFormats().WithReader(tag, reader);
}

const ArchiveFormat* FormatOfTag(std::string_view tag) {
    for (const ArchiveFormat* f : StandardFormats())
        if (f->Facts().tag == tag) return f;
    return nullptr;
}

// One read must serve both the header checks and the signatures: with a longest signature of 8
// bytes and a largest first read of 512, it is 512. An empty table gives 0.
uint64_t FirstBytesToRead(const FormatTable& formats) {
    uint64_t most = 0;
    for (const ArchiveFormat* f : formats)
        most = std::max<uint64_t>({most, f->Facts().signature.size(), f->Facts().firstRead});
    return most;
}

DetectedFormat DetectFormat(Walk& walk, const FormatTable& formats) {
    std::string& tag = walk.Listing().File.Format;
    // Cleared before the first read, so every return without a match leaves the tag empty.
    tag.clear();
    const uint64_t count = FirstBytesToRead(formats);
    const std::string first = walk.ReadBlock(0, count).Text(0, count);
    if (walk.ReadFailed() || walk.Stopped()) return {};
    const auto found = [&tag](const ArchiveFormat* f, std::unique_ptr<FormatReader> reader) {
        tag = f->Facts().tag;
        return DetectedFormat{f, std::move(reader)};
    };
    // A format without a header check leaves it null, so it is tested before it is called.
    for (const ArchiveFormat* f : formats)
        if (f->Facts().headerAtStart && f->Facts().headerAtStart(first)) return found(f, f->NewReader());
    for (const ArchiveFormat* f : formats) {
        const std::string_view signature = f->Facts().signature;
        // Every string starts with an empty signature, so without the first test a format found
        // only by its probe would match any archive here.
        if (!signature.empty() && first.starts_with(signature)) return found(f, f->NewReader());
    }
    // The last pass, as probes may read anywhere in the archive. The reader that said yes is
    // handed on itself, so what it learned while probing is there for the listing.
    for (const ArchiveFormat* f : formats) {
        std::unique_ptr<FormatReader> reader = f->NewReader();
        if (reader->FoundElsewhere(walk)) return found(f, std::move(reader));
    }
    return {};
}

std::string FormatNamesText(const FormatTable& formats) {
    std::vector<std::string_view> names;
    for (const ArchiveFormat* f : formats) {
        const std::string_view name = f->Facts().name;
        // A format without a name, such as the compressed TAR, is left out; a name that several
        // formats share is taken once.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // Two names give "A or B", three give "A, B or C"; a single name stands alone and no names
        // give an empty text.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// A type that several formats list stays where the first of them put it. The linear search keeps
// that order, which sorting would lose.
std::vector<std::string_view> FormatMimeTypes(const FormatTable& formats) {
    std::vector<std::string_view> types;
    for (const ArchiveFormat* f : formats)
        for (std::string_view type : f->Facts().mimeTypes)
            if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    return types;
}

}  // namespace skiffrail
