// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/zip/zip_methods.h"

#include "codecs/deflate64_decoder.h"

namespace skiffrail {

// Gives a ZIP method number its name for messages and, where one is available, its decoder. More
// methods have names than decoders, so that a refusal can say what it met: method 1 ends as "the
// compression method shrink (1) is not supported".
std::string ZipMethodName(uint16_t method) {
    switch (method) {
        case 0: return "stored";
        case 1: return "shrink";
        case 6: return "implode";
        case 8: return "deflate";
        case 9: return "deflate64";
        case 12: return "bzip2";
        case 14: return "LZMA";
        case 93: return "Zstandard";
        case 95: return "XZ";
        case 96: return "JPEG";
        case 97: return "WavPack";
        case 98: return "PPMd";
        case 99: return "AES encryption";
        default: return "method " + std::to_string(method);
    }
}

std::unique_ptr<MemberDecoder> ZipMethodDecoder(uint16_t method, uint64_t size, const ExtractLibraries& libraries,
                                                std::string& why) {
    switch (method) {
        case 0: return StoredDecoder();
        case 8: return DeflateDecoder(size);
        case 9: return Deflate64Decoder(size);
        case 12:
            // The bzip2 and Zstandard decoders come from the caller's libraries and may be absent.
            // The method is then refused below like one that has no decoder at all.
            if (libraries.bzip2) return libraries.bzip2(size);
            break;
        case 14: return LzmaWithPropertiesDecoder(size);
        case 93:
            if (libraries.zstandard) return libraries.zstandard(size);
            break;
        case 95: return XzDecoder(size);
        default: break;
    }
    // FindMemberData passes this text on when it gets no decoder.
    why = "the compression method " + ZipMethodName(method) + " (" + std::to_string(method) + ") is not supported";
    return nullptr;
}

}  // namespace skiffrail
