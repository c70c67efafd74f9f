// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace skiffrail::tar {

// A TAR archive is a chain of 512-byte headers, each followed by its member's data rounded up
// to whole blocks; two blocks of zeros end it.
constexpr uint64_t kBlock = 512;
// Bytes read from a header on: a pax or GNU header with a short value, its data and the member's
// own header come in one read, and so does the next header after a small member.
constexpr uint64_t kHeaderRead = 3 * kBlock;

// Field offsets and lengths of a header, as the format names them.
namespace field {
constexpr size_t kName = 0, kNameLength = 100;
constexpr size_t kMode = 100, kMtime = 136, kNumberLength = 12;
constexpr size_t kSize = 124;
constexpr size_t kChecksum = 148, kChecksumLength = 8;
constexpr size_t kTypeFlag = 156;
constexpr size_t kLinkName = 157, kLinkNameLength = 100;
constexpr size_t kMagic = 257;
constexpr size_t kPrefix = 345, kPrefixLength = 155;  // POSIX ustar only: GNU keeps times there
// Old GNU sparse files: four map entries in the header, a flag for extension blocks and the
// file's real size.
constexpr size_t kGnuSparseMap = 386, kGnuIsExtended = 482, kGnuRealSize = 483;
constexpr size_t kGnuExtensionIsExtended = 504;  // in each sparse extension block
}  // namespace field

// Type flags.
constexpr char kRegular = '0', kRegularOld = '\0', kHardLink = '1', kSymbolicLink = '2', kDirectory = '5',
               kContiguous = '7', kPaxHeader = 'x', kSolarisHeader = 'X', kPaxGlobalHeader = 'g', kGnuLongName = 'L',
               kGnuLongLink = 'K', kGnuSparse = 'S', kGnuDumpDir = 'D', kGnuVolumeLabel = 'V';

enum class Kind {
    None,   // not a header (or a header whose checksum does not match)
    Ustar,  // "ustar\0" "00": POSIX, with a name prefix
    Gnu,    // "ustar  \0": GNU, without a prefix
    V7,     // no magic: the old Unix format, recognised by its checksum and strict fields
};

// What the 512 bytes at block are: a header of which kind, or none: a header without the ustar
// mark is a v7 one when its checksum matches.
Kind HeaderKind(const uint8_t* block);

// Whether an archive's first 512 bytes are a header. There a v7 header counts only when every
// numeric field is octal as tar writes it and nothing but octal device numbers follows the link
// name, so that other files whose sum happens to match are not taken for one; the headers after
// it are the archive's, whatever their writer put in them (an old GNU long name has no mark).
bool StartsArchive(const uint8_t* block);

// Whether the block holds only zeros (the end of the archive).
bool IsZeroBlock(const uint8_t* block);

// A numeric field: octal digits (leading blanks, ending with a blank or zero, none before a zero
// being 0, as every tar reads them) or, with the top bit of its first byte set, a base-256
// number (negative when the next bit is set too). Nothing when the field holds neither, only
// blanks, or a value that needs more than 63 bits.
std::optional<int64_t> Number(const uint8_t* fieldBytes, size_t length);

}  // namespace skiffrail::tar
