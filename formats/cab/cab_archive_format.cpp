// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/cab/cab_archive_format.h"

namespace skiffrail {

namespace {

// Ties cabinet listing and extraction to the common format interface: listing runs
// ReadCabDirectory, while extraction goes to a function the run carries, since this class decodes
// nothing itself.
class Cab : public ArchiveFormat {
public:
    Cab()
        : ArchiveFormat({.tag = "MSCAB",
                         .name = "Microsoft Cabinet",
                         .mimeTypes = {"application/vnd.ms-cab-compressed", "application/x-cab"},
                         .namePatterns = {"*.cab"},
                         .filterCaption = "CAB files",
                         .keepsCrc = false,  // a checksum per data block, which libmspack checks
                         .signature = "MSCF"}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadCabDirectory);
    }
    // Through libmspack, which reads the cabinet's folders and data blocks itself.
    void Extract(const ExtractRun& run, const std::vector<MemberToExtract>& members) const override {
        // May be unset, so it is tested before the call; when set, it takes over the whole list,
        // reports included.
        if (run.libraries.cabinetMembers) {
            run.libraries.cabinetMembers(run, members);
            return;
        }
        // Each member still gets a Failed report, in the order given, and the sink is never begun.
        for (const MemberToExtract& m : members)
            if (run.report) run.report(m, {MemberStatus::Failed, "this program takes no cabinet members out"});
    }
};

}  // namespace

const ArchiveFormat& CabFormat() {
    // Built on the first call, once even if threads race here; callers share this one instance by
    // reference.
    static const Cab format;
    return format;
}

}  // namespace skiffrail
