// SPDX-License-Identifier: GPL-3.0-or-later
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

// Stored bytes as they are.
std::unique_ptr<MemberDecoder> StoredDecoder();

// Decoders on the kept libraries for a member of size bytes (its output pieces are no larger):
// raw deflate (zlib), LZMA whose data begins with the encoder's version and properties as ZIP
// stores it, and XZ streams (liblzma). Those on other libraries: library_decoders.h.
std::unique_ptr<MemberDecoder> DeflateDecoder(uint64_t size);
std::unique_ptr<MemberDecoder> LzmaWithPropertiesDecoder(uint64_t size);
std::unique_ptr<MemberDecoder> XzDecoder(uint64_t size);

}  // namespace skiffrail
