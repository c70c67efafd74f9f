#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace skiffrail {

// Turns a member's compressed bytes, handed over in pieces, into its bytes.
class MemberDecoder {
public:
    // Takes each piece of output; false stops the decoding (the output could not be written).
    using Emit = std::function<bool(const uint8_t* data, size_t count)>;
    virtual ~MemberDecoder() = default;
    // Decodes the next count bytes; last says no more follow. False, with why, on damaged data
    // or data that ends early; false with why empty when emit refused.
    virtual bool Decode(const uint8_t* in, size_t count, bool last, const Emit& emit, std::string& why) = 0;
};

// The decoder of a ZIP compression method (0 stored, 8 deflate, 9 deflate64, 12 bzip2, 14 LZMA,
// 93 Zstandard, 95 XZ) for a member of size bytes; null, with why naming the method, for any other.
std::unique_ptr<MemberDecoder> ZipMethodDecoder(uint16_t method, uint64_t size, std::string& why);

// The name of a ZIP method for messages ("deflate64", "method 77" for one without a name).
std::string ZipMethodName(uint16_t method);

// Stored bytes as they are (ZIP method 0, ARJ method 0).
std::unique_ptr<MemberDecoder> StoredDecoder();

}  // namespace skiffrail
