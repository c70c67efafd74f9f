#pragma once

#include <string>

#include "access/archive_source.h"

namespace skiffrail {

// A local or mounted file, opened anew for every read and closed after it.
class LocalSource : public ArchiveSource {
public:
    explicit LocalSource(std::string path) : path_(std::move(path)) {}
    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int32_t Size() override;

private:
    std::string path_;
};

}  // namespace skiffrail
