// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry_texts.h"
#include "readers/walk.h"

namespace skiffrail::rar {

// The marker blocks of RAR 1.5 to 4.x and of RAR 5.
constexpr std::string_view kRar4Signature("Rar!\x1A\x07\x00", 7);
constexpr std::string_view kRar5Signature("Rar!\x1A\x07\x01\x00", 8);

// The attribute letters of a member: DOS bits, or a Unix mode (from a Unix host), whose missing
// owner write permission reads as R and whose directory type as D.
const SharedText& AttributeLettersOf(uint32_t attributes, bool unixMode);

// The text that stands for a comment kept compressed, which only RAR's own decoder unpacks.
inline constexpr std::string_view kPackedComment = "(compressed comment)";

// The name of the header (RAR 3 and 4 subblock, RAR 5 service header) whose data is the
// archive's comment.
inline constexpr std::string_view kCommentName = "CMT";

// The archive comment kept as size bytes of a CMT header's data at offset, stored or not (a
// packed one reads as kPackedComment); one longer than 256 KiB is cut there.
std::string CommentData(Walk& walk, uint64_t offset, uint64_t size, bool stored);

// A RAR 3 Unicode name: the name in the OEM code page, then a zero and the encoded UTF-16 name
// that corrects it character by character. Returns the UTF-8 name.
std::string DecodeUnicodeName(std::string_view oem, std::string_view encoded);

}  // namespace skiffrail::rar
