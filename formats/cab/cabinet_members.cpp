// SPDX-License-Identifier: GPL-3.0-or-later
// Cabinets through libmspack (MSZIP, LZX, Quantum, stored), whose I/O abstraction reads from the
// extraction's source and writes into its sink.
#include <mspack.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>

#include "extract/extract_members.h"
#include "formats/cab/cab_archive_format.h"

namespace skiffrail {

namespace {

const char kArchiveName[] = "archive";

// The most of a folder's output kept for members whose data overlap, which no cabinet writer
// makes; a member that needs more of it is decoded again from the folder's start.
constexpr size_t kKeptOverlap = 8 << 20;

// libmspack's system, with what its files work on. Its callbacks get only the file, which
// points back here.
struct CabSystem {
    mspack_system base;  // first, so that libmspack's pointer to it is one to this
    const ExtractRun* run = nullptr;
    // The member being written: whether its sink still takes its bytes, why not, and how many
    // came out; whether members after it in its folder need the decoding to go on past a sink
    // that failed.
    bool writing = false;
    std::string sinkWhy;
    uint64_t written = 0;
    bool more = false;
    // The folder's latest output, kept when members overlap: its last keep bytes (up to twice
    // as many).
    std::vector<uint8_t> kept;
    size_t keep = 0;

    void Keep(const uint8_t* data, size_t count) {
        if (keep == 0) return;
        kept.insert(kept.end(), data, data + count);
        // Dropped in large steps, so that each byte is moved a few times at most.
        if (kept.size() > 2 * keep) kept.erase(kept.begin(), kept.end() - static_cast<ptrdiff_t>(keep));
    }
    // The member's bytes to its sink. Once the sink fails, the rest are decoded for nothing when
    // members after it need the folder's decoding to go on (libmspack's decoders give up for
    // good after a failed write); false when the decoding may end.
    bool Put(const uint8_t* data, size_t count) {
        written += count;
        if (writing) writing = run->sink.Write(data, count, sinkWhy);
        return writing || more;
    }
};

struct CabFile {
    CabSystem* system;
    bool archive;
    uint64_t pos = 0;
};

// libmspack may hand back a file it has closed as null (the cabinet's after a data block that
// claims to go on in the next cabinet), which no callback but Close takes.
CabFile* FileOf(mspack_file* f) { return reinterpret_cast<CabFile*>(f); }

mspack_file* Open(mspack_system* self, const char* filename, int mode) {
    auto* system = reinterpret_cast<CabSystem*>(self);
    const bool archive = std::strcmp(filename, kArchiveName) == 0;
    if (archive != (mode == MSPACK_SYS_OPEN_READ)) return nullptr;
    return reinterpret_cast<mspack_file*>(new CabFile{system, archive});
}

void Close(mspack_file* f) { delete FileOf(f); }

int Read(mspack_file* f, void* buffer, int bytes) {
    CabFile* file = FileOf(f);
    if (!file) return -1;
    const ExtractRun& run = *file->system->run;
    if (!file->archive || bytes < 0 || run.thread.StopRequested()) return -1;
    const int64_t size = run.source.Size();
    uint64_t count = static_cast<uint64_t>(bytes);
    if (size >= 0) count = std::min<uint64_t>(count, file->pos < static_cast<uint64_t>(size) ? size - file->pos : 0);
    if (count) run.source.Read(file->pos, count, static_cast<uint8_t*>(buffer));
    if (run.source.ReadFailed()) return -1;
    file->pos += count;
    return static_cast<int>(count);
}

int Write(mspack_file* f, void* buffer, int bytes) {
    CabFile* file = FileOf(f);
    if (!file) return -1;
    CabSystem& system = *file->system;
    if (file->archive || bytes < 0) return -1;
    if (system.run->thread.StopRequested()) return -1;
    const auto* data = static_cast<const uint8_t*>(buffer);
    system.Keep(data, static_cast<size_t>(bytes));
    return system.Put(data, static_cast<size_t>(bytes)) ? bytes : -1;
}

int Seek(mspack_file* f, off_t offset, int mode) {
    CabFile* file = FileOf(f);
    if (!file) return -1;
    const int64_t size = file->system->run->source.Size();
    int64_t base = 0;
    if (mode == MSPACK_SYS_SEEK_CUR) base = static_cast<int64_t>(file->pos);
    if (mode == MSPACK_SYS_SEEK_END) {
        if (size < 0) return -1;
        base = size;
    }
    const int64_t to = base + offset;
    if (to < 0 || (size >= 0 && to > size)) return -1;
    file->pos = static_cast<uint64_t>(to);
    return 0;
}

off_t Tell(mspack_file* f) { return f ? static_cast<off_t>(FileOf(f)->pos) : -1; }

void Message(mspack_file*, const char*, ...) {}

void* Alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void Free(void* p) { std::free(p); }
void Copy(void* from, void* to, size_t bytes) { std::memmove(to, from, bytes); }

std::string ErrorText(int code) {
    switch (code) {
        case MSPACK_ERR_READ: return "the cabinet could not be read";
        case MSPACK_ERR_SEEK: return "the cabinet could not be read (a seek failed)";
        case MSPACK_ERR_NOMEMORY: return "not enough memory";
        case MSPACK_ERR_SIGNATURE: return "no cabinet header";
        case MSPACK_ERR_DATAFORMAT: return "damaged cabinet data";
        case MSPACK_ERR_CHECKSUM: return "a data block's checksum does not match";
        case MSPACK_ERR_DECRUNCH: return "damaged compressed data";
        default: return "libmspack error " + std::to_string(code);
    }
}

// What failed of a member that libmspack did not extract.
MemberReport CabFailure(const ExtractRun& run, int code) {
    if (run.thread.StopRequested()) return {MemberStatus::Stopped, "stopped"};
    if (run.source.ReadFailed()) return {MemberStatus::Failed, run.thread.EndText()};
    const bool damaged = code == MSPACK_ERR_CHECKSUM || code == MSPACK_ERR_DECRUNCH || code == MSPACK_ERR_DATAFORMAT;
    return {damaged ? MemberStatus::Damaged : MemberStatus::Failed, ErrorText(code)};
}

uint64_t EndOf(const mscabd_file& file) { return uint64_t{file.offset} + file.length; }

// Whether libmspack refuses the member's place before decoding anything, as past what its
// folder's blocks can hold (or past 2 GiB), leaving its decoding of the folder as it was.
bool BeyondFolder(const mscabd_file& file) {
    constexpr uint64_t kBlockMax = 32768, kLengthMax = kBlockMax * 0xFFFF;  // libmspack's bounds
    return !file.folder || EndOf(file) > std::min(kLengthMax, kBlockMax * file.folder->num_blocks);
}

// A member given (its number in the order given), its file record, and its folder's place in
// the order taken.
struct Chosen {
    size_t given;
    mscabd_file* file;
    size_t folderRank;
};

// Hands the reports on in the order the members were given, whatever order they are taken in:
// each waits until those before it have been handed on.
class GivenOrder {
public:
    GivenOrder(const ExtractRun& run, const std::vector<MemberToExtract>& members)
        : run_(run), members_(members), held_(members.size()) {}

    void Report(size_t i, MemberReport report) {
        held_[i] = std::move(report);
        for (; next_ < held_.size() && held_[next_]; ++next_) HandOn(next_);
    }
    // At the run's end (a stop, a failed read): the members taken behind one never reached.
    void Flush() {
        for (; next_ < held_.size(); ++next_)
            if (held_[next_]) HandOn(next_);
    }

private:
    void HandOn(size_t i) {
        if (run_.report) run_.report(members_[i], *held_[i]);
    }

    const ExtractRun& run_;
    const std::vector<MemberToExtract>& members_;
    std::vector<std::optional<MemberReport>> held_;
    size_t next_ = 0;
};

// Takes a folder's chosen members out in the order of their offsets in it, so that libmspack
// decodes the folder once: it goes on from where the last member ended, stepping over the bytes
// between, and starts again from the folder's start only when asked for an earlier offset. Of
// members whose data overlap, each takes the bytes it shares with those before it from the
// output kept, and only the rest from libmspack.
class FolderTaking {
public:
    FolderTaking(const ExtractRun& run, mscab_decompressor* cab, CabSystem& system)
        : run_(run), cab_(cab), system_(system) {}

    // chosen: the folder's members, in the order of their offsets. False when the run must end.
    bool Take(std::span<const Chosen> chosen, const std::vector<MemberToExtract>& members, GivenOrder& reports);

private:
    // more: whether members after it come out of the same decoding.
    MemberReport TakeOne(const MemberToExtract& m, mscabd_file& file, bool more);
    // libmspack's extraction of file, from where it is in the folder or from its start.
    int Decode(mscabd_file& file);

    const ExtractRun& run_;
    mscab_decompressor* cab_;
    CabSystem& system_;
    // How far libmspack has decoded the folder, when that is known (not after an error): the
    // output kept ends there.
    bool known_ = false;
    uint64_t at_ = 0;
    // The failure that ended the folder's decoding: the members after it end with it too, as
    // libmspack cannot go on past it (its decoders give up for good, and a stored folder would
    // go on with its bytes out of place).
    std::optional<MemberReport> broken_;
};

int FolderTaking::Decode(mscabd_file& file) {
    // Output that does not go on from the kept output starts a new stretch of it.
    if (!known_ || file.offset != at_) system_.kept.clear();
    const int code = cab_->extract(cab_, &file, "member");
    if (code != MSPACK_ERR_OK) {
        known_ = false;
        system_.kept.clear();
    } else if (file.length > 0) {
        // An empty member moves nothing: libmspack starts again only for one behind it, which
        // never comes here while the place is known.
        known_ = true;
        at_ = EndOf(file);
    }
    return code;
}

MemberReport FolderTaking::TakeOne(const MemberToExtract& m, mscabd_file& file, bool more) {
    system_.more = more;
    system_.writing = true;
    system_.written = 0;
    system_.sinkWhy.clear();
    const uint64_t end = EndOf(file);
    const std::vector<uint8_t>& kept = system_.kept;
    int code = MSPACK_ERR_OK;
    if (known_ && file.offset < at_ && file.length == 0) {
        // Nothing to write: libmspack would take a place behind its own for a reason to start again.
    } else if (known_ && file.offset < at_ && file.offset + kept.size() >= at_) {
        // The bytes it shares with the members before it are at hand, kept back to its offset;
        // libmspack has checked every place up to at_ for its folder.
        const uint8_t* shared = kept.data() + (kept.size() - (at_ - file.offset));
        const bool goOn = system_.Put(shared, static_cast<size_t>(std::min(end, at_) - file.offset));
        if (end > at_ && goOn) {
            mscabd_file rest = file;
            rest.offset = static_cast<unsigned int>(at_);
            rest.length = static_cast<unsigned int>(end - at_);
            code = Decode(rest);
        }
    } else {
        code = Decode(file);
    }
    // A cabinet keeps no CRC per file, only a checksum per data block, which libmspack checks;
    // the size is all there is to compare per member.
    if (!system_.writing && !run_.thread.StopRequested()) return {MemberStatus::Failed, system_.sinkWhy};
    if (code != MSPACK_ERR_OK) {
        MemberReport failure = CabFailure(run_, code);
        if (!BeyondFolder(file) && failure.status != MemberStatus::Stopped && !run_.source.ReadFailed())
            broken_ = failure;
        return failure;
    }
    return CheckedMember(system_.written, 0, m, std::nullopt);
}

bool FolderTaking::Take(std::span<const Chosen> chosen, const std::vector<MemberToExtract>& members,
                        GivenOrder& reports) {
    // Only as much output is kept as the overlaps need, back from the farthest end before each:
    // none for a cabinet as writers make them.
    uint64_t reach = 0, back = 0;
    for (const Chosen& c : chosen) {
        if (c.file->offset < reach && c.file->length > 0) back = std::max(back, reach - c.file->offset);
        reach = std::max(reach, EndOf(*c.file));
    }
    system_.keep = static_cast<size_t>(std::min<uint64_t>(back, kKeptOverlap));
    system_.kept.clear();

    for (const Chosen& c : chosen) {
        if (run_.thread.StopRequested()) return false;
        const bool more = &c != &chosen.back();
        const MemberToExtract& m = members[c.given];
        MemberReport report;
        std::string why;
        if (broken_ && c.file->length > 0) {
            report = *broken_;  // never begun, so nothing of it is written
        } else {
            switch (run_.sink.Begin(m, why)) {
                case MemberSink::Start::Skip: report = {MemberStatus::Skipped, {}}; break;
                case MemberSink::Start::Refuse: report = {MemberStatus::Failed, why}; break;
                case MemberSink::Start::Write:
                    report = TakeOne(m, *c.file, more);
                    if (!run_.sink.Finish(SinkEndOf(report.status), why) && report.status != MemberStatus::Stopped)
                        report = {MemberStatus::Failed, why};
                    break;
            }
        }
        const bool ends = report.status == MemberStatus::Stopped || run_.source.ReadFailed();
        reports.Report(c.given, std::move(report));
        if (ends) return false;
    }
    system_.kept = {};
    return true;
}

}  // namespace

void ExtractCabinetMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members) {
    CabSystem system;
    system.base = {Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};
    system.run = &run;
    GivenOrder reports(run, members);
    mscab_decompressor* cab = mspack_create_cab_decompressor(&system.base);
    auto failAll = [&](const std::string& why) {
        for (size_t i = 0; i < members.size(); ++i) reports.Report(i, {MemberStatus::Failed, why});
    };
    if (!cab) {
        failAll("libmspack could not start");
        return;
    }
    // Output in large pieces.
    cab->set_param(cab, MSCABD_PARAM_DECOMPBUF, 65536);
    mscabd_cabinet* cabinet = cab->open(cab, kArchiveName);
    if (!cabinet) {
        failAll(run.source.ReadFailed() ? run.thread.EndText() : ErrorText(cab->last_error(cab)));
        mspack_destroy_cab_decompressor(cab);
        return;
    }
    // The file records in their order, as the listing numbered them.
    std::vector<mscabd_file*> files;
    for (mscabd_file* f = cabinet->files; f; f = f->next) files.push_back(f);

    // The members by folder, the folders in the order of their first member given, and in each
    // folder by offset.
    std::vector<Chosen> chosen;
    std::unordered_map<const mscabd_folder*, size_t> folderRank;
    for (size_t i = 0; i < members.size(); ++i) {
        mscabd_file* file = members[i].place.data < files.size() ? files[members[i].place.data] : nullptr;
        if (!file) {
            reports.Report(i, {MemberStatus::Failed, "libmspack does not find its file record"});
            continue;
        }
        // libmspack reads the records that follow the folders, the listing those the header
        // points to: where they differ, the member listed is not the one libmspack would write.
        if (file->length != members[i].size) {
            reports.Report(i, {MemberStatus::Failed, "libmspack reads another file record for it (size " +
                                                         std::to_string(file->length) +
                                                         "): the cabinet's records are not where its header says"});
            continue;
        }
        chosen.push_back({i, file, folderRank.emplace(file->folder, folderRank.size()).first->second});
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) {
        return a.folderRank != b.folderRank ? a.folderRank < b.folderRank : a.file->offset < b.file->offset;
    });
    for (auto from = chosen.begin(); from != chosen.end();) {
        const auto to =
            std::find_if(from, chosen.end(), [&](const Chosen& c) { return c.folderRank != from->folderRank; });
        if (!FolderTaking(run, cab, system).Take({from, to}, members, reports)) break;
        from = to;
    }
    reports.Flush();
    cab->close(cab, cabinet);
    mspack_destroy_cab_decompressor(cab);
}

}  // namespace skiffrail
