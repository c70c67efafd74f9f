// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/name_code_pages.h"

#include <string>

#include "core/ascii_text.h"

namespace skiffrail {

namespace {

// Words must be in lower case, because the lookup lowers only its argument. The order here is the
// order callers get.
constexpr NameCodePageChoice kChoices[] = {
    {866, "DOS Cyrillic (866)", "866"},
    {437, "DOS Latin US (437)", "437"},
    {850, "DOS Western European (850)", "850"},
    {852, "DOS Central European (852)", "852"},
    {855, "DOS Cyrillic IBM (855)", "855"},
    {857, "DOS Turkish (857)", "857"},
    {932, "Japanese Shift-JIS (932)", "932"},
    {936, "Chinese Simplified GBK (936)", "936"},
    {949, "Korean (949)", "949"},
    {950, "Chinese Traditional Big5 (950)", "950"},
    {1250, "Windows Central European (1250)", "1250"},
    {1251, "Windows Cyrillic (1251)", "1251"},
    {1252, "Windows Western European (1252)", "1252"},
    {1253, "Windows Greek (1253)", "1253"},
    {1254, "Windows Turkish (1254)", "1254"},
    {1255, "Windows Hebrew (1255)", "1255"},
    {1256, "Windows Arabic (1256)", "1256"},
    {1257, "Windows Baltic (1257)", "1257"},
    {1258, "Windows Vietnamese (1258)", "1258"},
    {kAutoCodePage, "Auto (UTF-8, else 866)", "auto"},
};

}  // namespace

// The span views a constant array, so it and pointers to its elements hold for the program's whole
// run.
std::span<const NameCodePageChoice> NameCodePageChoices() { return kChoices; }

// A stored 1252 comes back as it is, and 0 as Auto because the table lists it; 1200 is not listed
// and falls back to the default 866.
NameCodePage NameCodePageOf(int32_t stored) {
    for (const NameCodePageChoice& c : kChoices)
        if (c.Number == stored) return {stored};
    return {};
}

// The whole word must match: "AUTO" finds Auto, while "0" and "0866" find nothing.
const NameCodePageChoice* NameCodePageOfWord(std::string_view word) {
    const std::string lower = AsciiLower(std::string(word));
    for (const NameCodePageChoice& c : kChoices)
        if (lower == c.Word) return &c;
    return nullptr;
}

}  // namespace skiffrail
