// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/sevenzip/sevenzip_format.h"

namespace skiffrail::sevenzip {

// Decodes a folder's one packed stream into its output: a chain of single-stream coders (copy,
// LZMA, LZMA2, and the branch and delta filters in front of them), decoded by liblzma, or
// Deflate alone, decoded by zlib.
class FolderDecoder {
public:
    // The method names of a folder that this decoder cannot decode ("BCJ2", "PPMD", "AES"...),
    // or empty when it can.
    static std::string Unsupported(const Folder& folder);
    // Whether the folder's coders include encryption (AES).
    static bool Encrypted(const Folder& folder);

    // What liblzma may take to decode a folder: its dictionary (never larger than the folder's
    // output, which no match reaches past) and tables.
    static constexpr uint64_t kMaxMemory = uint64_t{1} << 30;

    // folder must be one that Unsupported accepts; its output ends after its unpack size.
    explicit FolderDecoder(const Folder& folder);
    ~FolderDecoder();
    FolderDecoder(const FolderDecoder&) = delete;
    FolderDecoder& operator=(const FolderDecoder&) = delete;

    enum class Step { More, End, Error };
    // Decodes from in (advanced past what was taken) into out (advanced past what was written);
    // finish says no more input follows. End once the whole output is out.
    Step Decode(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft, bool finish);
    // Whether decoding failed, from the start (the properties, the memory it would need) or
    // since Decode said Error; and why.
    bool Failed() const;
    const std::string& Why() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skiffrail::sevenzip
