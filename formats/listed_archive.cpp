// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/listed_archive.h"

#include "access/local_source.h"
#include "formats/format_table.h"
#include "readers/field_texts.h"

namespace skiffrail {

ListedArchive ListedArchiveOf(const TFileInfo& file, const MemberPlaces& places) {
    return {.address = file.Address,
            .login = file.Login,
            .password = file.Password,
            .web = file.SourceKind == "HTTP",
            .format = FormatOfTag(file.Format),
            .extras = places.extras,
            .webVersion = places.webVersion};
}

std::unique_ptr<ArchiveSource> OpenListedArchive(const ListedArchive& archive, WebSourceMaker webSources,
                                                 TThreadInfo& thread) {
    if (archive.web)
        return webSources(HttpTarget{archive.address, archive.login, archive.password, archive.webVersion}, true,
                          thread);
    return std::make_unique<LocalSource>(archive.address, thread);
}

void ExtractListedMembers(const ListedArchive& archive, const ExtractRun& run,
                          const std::vector<MemberToExtract>& members) {
    if (archive.format) archive.format->Extract(run, members);
}

std::optional<MemberToExtract> MemberOfEntry(const TEntry_Rec& entry, const MemberPlaces& places,
                                             NameCodePage codePage) {
    const size_t index = static_cast<size_t>(entry.Position - 1);
    if (entry.Position < 1 || index >= places.size()) return std::nullopt;
    return MemberToExtract{
        NameText(entry, codePage, false), entry.Size, entry.Compressed, entry.CRC, entry.DateTime, places[index]};
}

}  // namespace skiffrail
