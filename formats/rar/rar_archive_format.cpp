// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/rar/rar_archive_format.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "formats/rar/rar4_header.h"
#include "formats/rar/rar5_header.h"
#include "formats/rar/rar_format.h"

namespace skiffrail {

namespace {

FormatFacts RarFacts(std::string_view tag, std::string_view signature) {
    return {.tag = tag,
            .name = "RAR",
            .mimeTypes = {"application/vnd.rar", "application/x-rar-compressed", "application/x-rar"},
            .namePatterns = {"*.rar"},
            .filterCaption = "RAR archives",
            .signature = signature};
}

std::optional<MemberData> Unsupported(std::string& why, std::string text) {
    why = std::move(text);
    return std::nullopt;
}

std::string MethodNotSupported(uint64_t method) {
    return "the RAR compression method " + std::to_string(method) + " is not supported";
}

class Rar5 : public ArchiveFormat {
public:
    Rar5() : ArchiveFormat(RarFacts("RAR5", rar::kRar5Signature)) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadRar5Directory);
    }

    // The file header's compression information gives the method, and an encryption record in
    // its extra area says the data is encrypted; the listing found where the data begins.
    std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                             std::string& why) const override {
        ArchiveSource& source = run.source;
        using namespace rar5;
        // The listing read the header whole and checked its CRC; at most its first 64 KiB again.
        const uint64_t size = std::min<uint64_t>(m.place.data - m.place.header, 1 << 16);
        std::string h(static_cast<size_t>(size), '\0');
        source.Read(m.place.header, size, reinterpret_cast<uint8_t*>(h.data()));
        if (source.ReadFailed()) return std::nullopt;
        Fields f{h, kCrcSize};
        f.Vint();  // the header's size
        const BlockFields block = ReadBlockFields(f);
        const FileFields file = ReadFileFields(f);
        if (block.extraSize <= h.size() &&
            ExtraRecord(std::string_view(h).substr(h.size() - static_cast<size_t>(block.extraSize)), kEncryptionRecord))
            return Unsupported(why, "encrypted, which is not supported");
        if (const uint64_t method = MethodOf(file.compression); method != 0)
            return Unsupported(why, MethodNotSupported(method));
        return MemberData{m.place.data, StoredDecoder(), ListedCrc(m)};
    }
};

class Rar4 : public ArchiveFormat {
public:
    Rar4() : ArchiveFormat(RarFacts("RAR", rar::kRar4Signature)) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadRar4Directory);
    }

    // The file header gives the flags and the method; the listing found where the data begins.
    std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                             std::string& why) const override {
        ArchiveSource& source = run.source;
        using namespace rar4;
        uint8_t h[file::kMethod + 1];
        source.Read(m.place.header, sizeof h, h);
        if (source.ReadFailed()) return std::nullopt;
        if (LittleEndian16(h + block::kFlags) & kFileEncrypted)
            return Unsupported(why, "encrypted, which is not supported");
        if (h[file::kMethod] != kStored) return Unsupported(why, MethodNotSupported(h[file::kMethod] - kStored));
        return MemberData{m.place.data, StoredDecoder(), ListedCrc(m)};
    }
};

}  // namespace

const ArchiveFormat& Rar5Format() {
    static const Rar5 format;
    return format;
}

const ArchiveFormat& Rar4Format() {
    static const Rar4 format;
    return format;
}

}  // namespace skiffrail
