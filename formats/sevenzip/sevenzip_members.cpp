// SPDX-License-Identifier: GPL-3.0-or-later
// 7z members: a folder's packed stream decoded by the reader's folder decoder (liblzma, or
// zlib for Deflate) from its start, its output handed to the members chosen in it and stepped
// over between them.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "extract/extract_members.h"
#include "formats/sevenzip/sevenzip_archive_format.h"
#include "formats/sevenzip/sevenzip_coders.h"
#include "formats/sevenzip/sevenzip_format.h"

namespace skiffrail {

using namespace sevenzip;

namespace {

constexpr uint64_t kPiece = 1 << 20;        // packed bytes read at a time
constexpr size_t kOutputPiece = 256 << 10;  // bytes decoded at a time

// One chosen member of a folder: where it lies in the folder's output, and its CRC if kept.
struct InFolder {
    const MemberToExtract* member;
    uint64_t offset = 0;
    std::optional<uint32_t> crc;
};

// Decodes one folder for its chosen members, in the order of their offsets, writing each
// through the sink as its bytes come out and reporting it once whole; stops decoding after the
// last. False when the run must end (a stop, a failed read).
class FolderExtraction {
public:
    FolderExtraction(const ExtractRun& run, std::vector<InFolder> members) : run_(run), members_(std::move(members)) {}

    bool Run(const Folder& folder, uint64_t start, uint64_t packed);

private:
    uint64_t End(size_t i) const { return members_[i].offset + members_[i].member->size; }
    // Takes the output from pos_ on: the part of the member being written, and steps over the
    // rest; members that end there are finished.
    void Take(const uint8_t* data, size_t count);
    // Begins the next member if its first byte is due (or it has none), and finishes members
    // whose bytes are all out.
    void Settle();
    void Report(size_t i, const MemberReport& report) {
        if (run_.report) run_.report(*members_[i].member, report);
    }
    // Ends the member begun (if any) and every one after it with report.
    void FailRest(const MemberReport& report);

    const ExtractRun& run_;
    std::vector<InFolder> members_;
    size_t next_ = 0;     // the member being written or due next
    uint64_t pos_ = 0;    // of the folder's output
    bool begun_ = false;  // the sink has members_[next_] begun
    bool writing_ = false;
    uint64_t written_ = 0;
    uLong crc_ = 0;
    std::string sink_why_;
};

void FolderExtraction::Settle() {
    while (next_ < members_.size() && pos_ >= members_[next_].offset) {
        const MemberToExtract& m = *members_[next_].member;
        if (!begun_) {
            std::string why;
            switch (run_.sink.Begin(m, why)) {
                case MemberSink::Start::Skip: Report(next_++, {MemberStatus::Skipped, {}}); continue;
                case MemberSink::Start::Refuse: Report(next_++, {MemberStatus::Failed, why}); continue;
                case MemberSink::Start::Write: break;
            }
            begun_ = writing_ = true;
            written_ = 0;
            crc_ = crc32(0, nullptr, 0);
            sink_why_.clear();
        }
        if (pos_ < End(next_)) return;
        MemberReport report = writing_ ? CheckedMember(written_, static_cast<uint32_t>(crc_), m, members_[next_].crc)
                                       : MemberReport{MemberStatus::Failed, sink_why_};
        std::string why;
        if (!run_.sink.Finish(SinkEndOf(report.status), why)) report = {MemberStatus::Failed, why};
        begun_ = false;
        Report(next_++, report);
    }
}

void FolderExtraction::Take(const uint8_t* data, size_t count) {
    while (count > 0 && next_ < members_.size()) {
        const uint64_t offset = members_[next_].offset;
        size_t n = 0;
        if (pos_ < offset) {
            n = static_cast<size_t>(std::min<uint64_t>(count, offset - pos_));  // stepped over
        } else {
            n = static_cast<size_t>(std::min<uint64_t>(count, End(next_) - pos_));
            if (writing_) {
                crc_ = crc32_z(crc_, data, n);
                written_ += n;
                // A member that cannot be written leaves nothing; the others go on.
                writing_ = run_.sink.Write(data, n, sink_why_);
            }
        }
        data += n;
        count -= n;
        pos_ += n;
        Settle();
    }
}

void FolderExtraction::FailRest(const MemberReport& report) {
    for (; next_ < members_.size(); ++next_) {
        MemberReport r = report;
        if (begun_) {
            std::string why;
            if (!run_.sink.Finish(SinkEndOf(r.status), why) && r.status != MemberStatus::Stopped)
                r = {MemberStatus::Failed, why};
            begun_ = false;
        } else if (r.status == MemberStatus::Stopped) {
            return;  // the members not begun are not taken, as after any stop
        }
        Report(next_, r);
    }
}

bool FolderExtraction::Run(const Folder& folder, uint64_t start, uint64_t packed) {
    ArchiveSource& source = run_.source;
    FolderDecoder decoder(folder);
    // A decoder that cannot start (the memory it would need) reads nothing.
    if (decoder.Failed()) {
        FailRest({MemberStatus::Failed, decoder.Why()});
        return true;
    }
    // The folder is decoded only as far as the last member chosen in it.
    const uint64_t wanted = End(members_.size() - 1);
    std::vector<uint8_t> in(static_cast<size_t>(std::clamp<uint64_t>(packed, 1, kPiece)));
    std::vector<uint8_t> out(static_cast<size_t>(std::clamp<uint64_t>(wanted, 1, kOutputPiece)));
    const uint8_t* inAt = in.data();
    size_t inLeft = 0;
    uint64_t fed = 0;
    bool going = true;
    // The packed stream comes in few large requests, and nothing past it.
    source.ReadAhead(start, packed);
    Settle();  // members at the folder's start with no bytes
    while (next_ < members_.size()) {
        if (run_.thread.StopRequested()) {
            FailRest({MemberStatus::Stopped, "stopped"});
            going = false;
            break;
        }
        if (inLeft == 0 && fed < packed) {
            const uint64_t count = std::min<uint64_t>(in.size(), packed - fed);
            source.Read(start + fed, count, in.data());
            if (source.ReadFailed()) {
                const bool stopped = run_.thread.StopRequested();
                FailRest({stopped ? MemberStatus::Stopped : MemberStatus::Failed,
                          stopped ? "stopped" : run_.thread.EndText()});
                going = false;
                break;
            }
            fed += count;
            inAt = in.data();
            inLeft = static_cast<size_t>(count);
        }
        uint8_t* o = out.data();
        size_t oLeft = static_cast<size_t>(std::min<uint64_t>(out.size(), wanted - pos_));
        const size_t room = oLeft;
        const FolderDecoder::Step step = decoder.Decode(inAt, inLeft, o, oLeft, fed == packed);
        Take(out.data(), room - oLeft);
        if (step == FolderDecoder::Step::Error) {
            FailRest({MemberStatus::Damaged, decoder.Why()});
            break;
        }
        // Sizes beyond the folder's output were refused before, so this is only a defence.
        if (step == FolderDecoder::Step::End && next_ < members_.size()) {
            FailRest({MemberStatus::Damaged, "the folder's data ends before the member"});
            break;
        }
    }
    source.ReadAhead(0, 0);
    return going;
}

// Where folder f's packed stream begins, from the end of the signature header; nothing when
// the numbers overflow.
std::optional<uint64_t> PackedStart(const Streams& s, size_t f) {
    uint64_t at = start_header::kSize;
    for (size_t i = 0; i <= s.folders[f].firstPackStream; ++i) {
        const uint64_t step = i == 0 ? s.packPos : s.packSizes[i - 1];
        if (at > UINT64_MAX - step) return std::nullopt;
        at += step;
    }
    return at;
}

// Takes the chosen members of folder f (given in any order) out. False when the run must end.
bool ExtractFolder(const ExtractRun& run, const Streams& s, size_t f, const std::vector<size_t>& firstStream,
                   std::vector<const MemberToExtract*> chosen, std::optional<int64_t>& archiveSize) {
    auto failAll = [&](MemberStatus status, const std::string& why) {
        for (const MemberToExtract* m : chosen)
            if (run.report) run.report(*m, {status, why});
    };
    const Folder& folder = s.folders[f];
    if (FolderDecoder::Encrypted(folder)) {
        failAll(MemberStatus::Failed, "encrypted (AES), which is not supported");
        return true;
    }
    if (const std::string methods = FolderDecoder::Unsupported(folder); !methods.empty()) {
        failAll(MemberStatus::Failed, "the compression method " + methods + " is not supported");
        return true;
    }
    const std::optional<uint64_t> start = PackedStart(s, f);
    const uint64_t packed = s.packSizes[folder.firstPackStream];
    if (!archiveSize) archiveSize = run.source.Size();
    if (!start || (*archiveSize >= 0 && (*start > static_cast<uint64_t>(*archiveSize) ||
                                         packed > static_cast<uint64_t>(*archiveSize) - *start))) {
        failAll(MemberStatus::Failed, "its data runs past the end of the archive");
        return true;
    }

    // Each member's offset in the folder's output is the sum of the streams before it.
    std::sort(chosen.begin(), chosen.end(),
              [](const MemberToExtract* a, const MemberToExtract* b) { return a->place.data < b->place.data; });
    std::vector<InFolder> members;
    uint64_t offset = 0;
    size_t stream = firstStream[f];
    for (const MemberToExtract* m : chosen) {
        for (; stream < firstStream[f] + m->place.data; ++stream) offset += s.sizes[stream];
        // The listing took the size from the same streams info; a member named twice is taken once.
        if (!members.empty() && members.back().member->place.data == m->place.data) continue;
        members.push_back({m, offset, s.crcs[stream]});
    }
    return FolderExtraction(run, std::move(members)).Run(folder, *start, packed);
}

// An empty file, which has no stream.
void ExtractEmpty(const ExtractRun& run, const MemberToExtract& m) {
    std::string why;
    MemberReport report;
    switch (run.sink.Begin(m, why)) {
        case MemberSink::Start::Skip: report = {MemberStatus::Skipped, {}}; break;
        case MemberSink::Start::Refuse: report = {MemberStatus::Failed, why}; break;
        case MemberSink::Start::Write:
            report = CheckedMember(0, 0, m, std::nullopt);
            if (!run.sink.Finish(SinkEndOf(report.status), why)) report = {MemberStatus::Failed, why};
            break;
    }
    if (run.report) run.report(m, report);
}

}  // namespace

void ExtractSevenZipMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members) {
    // Only the 7z reader keeps these beside the places of 7z members.
    const auto* s = dynamic_cast<const Streams*>(run.extras);
    // The first stream of each folder, where its members' sizes and CRCs begin.
    std::vector<size_t> firstStream;
    if (s) {
        firstStream.reserve(s->folders.size());
        uint64_t total = 0;
        for (const uint64_t n : s->unpackStreams) {
            firstStream.push_back(static_cast<size_t>(total));
            total += n;
        }
    }
    auto placeOk = [&](const MemberToExtract& m) {
        const uint64_t f = m.place.header;
        return s && f < s->folders.size() && m.place.data < s->unpackStreams[f] &&
               firstStream[f] + m.place.data < s->sizes.size();
    };
    std::vector<bool> taken(members.size(), false);
    std::optional<int64_t> archiveSize;
    for (size_t i = 0; i < members.size(); ++i) {
        if (taken[i]) continue;
        if (run.thread.StopRequested()) break;
        const MemberToExtract& m = members[i];
        taken[i] = true;
        if (m.place.header == kNoFolder) {
            ExtractEmpty(run, m);
            continue;
        }
        if (!placeOk(m)) {
            if (run.report) run.report(m, {MemberStatus::Failed, "the listing kept no folder for it"});
            continue;
        }
        // Every member chosen in this folder comes out of one decoding.
        std::vector<const MemberToExtract*> chosen{&m};
        for (size_t j = i + 1; j < members.size(); ++j)
            if (!taken[j] && members[j].place.header == m.place.header && placeOk(members[j])) {
                chosen.push_back(&members[j]);
                taken[j] = true;
            }
        if (!ExtractFolder(run, *s, static_cast<size_t>(m.place.header), firstStream, std::move(chosen), archiveSize) ||
            run.source.ReadFailed())
            break;
    }
}

}  // namespace skiffrail
