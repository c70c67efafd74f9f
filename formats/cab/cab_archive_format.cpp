#include "formats/cab/cab_archive_format.h"

namespace skiffrail {

namespace {

class Cab : public ArchiveFormat {
public:
    Cab()
        : ArchiveFormat({.tag = "MSCAB",
                         .name = "Microsoft Cabinet",
                         .mimeTypes = {"application/vnd.ms-cab-compressed", "application/x-cab"},
                         .namePatterns = {"*.cab"},
                         .filterCaption = "CAB files",
                         .signature = "MSCF"}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadCabDirectory);
    }
    void Extract(const ExtractRun& run, const std::vector<MemberToExtract>& members) const override {
        ExtractCabinetMembers(run, members);
    }
};

}  // namespace

const ArchiveFormat& CabFormat() {
    static const Cab format;
    return format;
}

}  // namespace skiffrail
