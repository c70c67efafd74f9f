// Cabinets through libmspack (MSZIP, LZX, Quantum, stored), whose I/O abstraction reads from the
// extraction's source and writes into its sink.
#include <mspack.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "extract/extract_members.h"
#include "formats/cab/cab_archive_format.h"

namespace skiffrail {

namespace {

const char kArchiveName[] = "archive";

// libmspack's system, with what its files work on. Its callbacks get only the file, which
// points back here.
struct CabSystem {
    mspack_system base;  // first, so that libmspack's pointer to it is one to this
    const ExtractRun* run = nullptr;
    std::string sinkWhy;
    uint64_t written = 0;
};

struct CabFile {
    CabSystem* system;
    bool archive;
    uint64_t pos = 0;
};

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
    CabSystem& system = *file->system;
    if (file->archive || bytes < 0) return -1;
    if (system.run->thread.StopRequested()) return -1;
    if (!system.run->sink.Write(static_cast<const uint8_t*>(buffer), static_cast<size_t>(bytes), system.sinkWhy))
        return -1;
    system.written += static_cast<uint64_t>(bytes);
    return bytes;
}

int Seek(mspack_file* f, off_t offset, int mode) {
    CabFile* file = FileOf(f);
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

off_t Tell(mspack_file* f) { return static_cast<off_t>(FileOf(f)->pos); }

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
MemberReport CabFailure(const ExtractRun& run, CabSystem& system, int code) {
    if (run.thread.StopRequested()) return {MemberStatus::Stopped, "stopped"};
    if (run.source.ReadFailed()) return {MemberStatus::Failed, run.thread.EndText()};
    if (code == MSPACK_ERR_WRITE) return {MemberStatus::Failed, system.sinkWhy};
    const bool damaged = code == MSPACK_ERR_CHECKSUM || code == MSPACK_ERR_DECRUNCH || code == MSPACK_ERR_DATAFORMAT;
    return {damaged ? MemberStatus::Damaged : MemberStatus::Failed, ErrorText(code)};
}

}  // namespace

void ExtractCabinetMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members) {
    CabSystem system;
    system.base = {Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};
    system.run = &run;
    mscab_decompressor* cab = mspack_create_cab_decompressor(&system.base);
    auto failAll = [&](const std::string& why) {
        for (const MemberToExtract& m : members)
            if (run.report) run.report(m, {MemberStatus::Failed, why});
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

    for (const MemberToExtract& m : members) {
        if (run.thread.StopRequested()) break;
        MemberReport report;
        std::string why;
        mscabd_file* file = m.place.data < files.size() ? files[m.place.data] : nullptr;
        if (!file) {
            report = {MemberStatus::Failed, "libmspack does not find its file record"};
        } else {
            switch (run.sink.Begin(m, why)) {
                case MemberSink::Start::Skip: report = {MemberStatus::Skipped, {}}; break;
                case MemberSink::Start::Refuse: report = {MemberStatus::Failed, why}; break;
                case MemberSink::Start::Write: {
                    system.written = 0;
                    system.sinkWhy.clear();
                    const int code = cab->extract(cab, file, "member");
                    // A cabinet keeps no CRC per file, only a checksum per data block, which
                    // libmspack checks; the size is all there is to compare per member.
                    if (code != MSPACK_ERR_OK)
                        report = CabFailure(run, system, code);
                    else
                        report = CheckedMember(system.written, 0, m, std::nullopt);
                    if (!run.sink.Finish(SinkEndOf(report.status), why) && report.status != MemberStatus::Stopped)
                        report = {MemberStatus::Failed, why};
                    break;
                }
            }
        }
        if (run.report) run.report(m, report);
        if (report.status == MemberStatus::Stopped || run.source.ReadFailed()) break;
    }
    cab->close(cab, cabinet);
    mspack_destroy_cab_decompressor(cab);
}

}  // namespace skiffrail
