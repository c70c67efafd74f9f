// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/reg_file.h"

#include "core/ascii_text.h"
#include "core/utf16_text.h"
#include "core/utf8_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace skiffrail {

namespace {

// Reads, edits and writes registry export text, keeping comments, blank lines and untouched values
// as they were written. Parse turns the text into sections of items, each with its original line
// and, for a value, the decoded data. Serialize writes that line back, or builds a new one where
// SetValue left it empty. Sections stay in file order in sections_, and index_ maps each folded
// path to its position there, so code that adds or removes sections must keep the two in step.
// Names are compared folded but stored as given.
const char kHeader5[] = "Windows Registry Editor Version 5.00";
const char kHeader4[] = "REGEDIT4";

// Cuts spaces and tabs only. A text of nothing else comes back empty, which is how the callers
// recognize a blank line.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && FoldName(s.substr(0, prefix.size())) == FoldName(prefix);
}

// Writes the two escapes that ParseQuoted undoes: C:\a becomes "C:\\a".
std::string Quote(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Reads a quoted text at s[pos] (an opening quote); leaves pos after the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out, std::string& why) {
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        // An escaped quote is consumed below together with its backslash, so a quote met here is
        // the closing one.
        if (s[i] == '"') {
            pos = i + 1;
            return true;
        }
        if (s[i] == '\\') {
            if (i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
                out += s[++i];
                continue;
            }
            why = "a backslash that is not doubled (write \\\\ for one backslash)";
            return false;
        }
        out += s[i];
    }
    why = "a quoted text without its closing quote";
    return false;
}

// Bytes of "hex...:" data, "xx,xx,..." with continuation backslashes and line breaks.
bool ParseHexBytes(const std::string& data, std::string& bytes) {
    std::string digits;
    for (char c : data) {
        // Runs of separators count as one, so a backslash, a line break and an indent between two
        // bytes add nothing. A byte may have a single digit: "1,a" gives 01 and 0A.
        if (c == ',' || c == '\\' || c == '\n' || c == ' ' || c == '\t') {
            if (!digits.empty()) {
                if (digits.size() > 2) return false;
                bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
                digits.clear();
            }
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else {
            return false;
        }
    }
    // No separator need follow the last byte, so what is left in digits is checked and added here.
    if (digits.size() > 2) return false;
    if (!digits.empty()) bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
    return true;
}

// A text with a line break cannot stand between quotes in an export file; regedit writes such a
// string as its UTF-16 bytes, and so do we.
std::string HexString(const std::string& text) {
    const std::u16string s = Utf8ToUtf16(text);
    std::string out = "hex(1):";
    char buf[8];
    // Runs one step past the text to write the ending zero unit, low byte first: "A" gives
    // hex(1):41,00,00,00 once the last comma is dropped.
    for (size_t i = 0; i <= s.size(); ++i) {
        const unsigned u = i < s.size() ? s[i] : 0;
        std::snprintf(buf, sizeof buf, "%02x,%02x,", u & 0xFF, u >> 8);
        out += buf;
    }
    out.pop_back();
    return out;
}

// Picks the kind by how the data begins: a quote, dword: or hex, the last two in either case. When
// it returns false, why holds the reason and value must not be used.
bool ParseData(const std::string& data, RegValue& value, std::string& why) {
    value = RegValue{};
    if (!data.empty() && data[0] == '"') {
        size_t pos = 0;
        if (!ParseQuoted(data, pos, value.text, why)) return false;
        if (!Trim(data.substr(pos)).empty()) {
            why = "text after the closing quote";
            return false;
        }
        value.kind = RegValue::Kind::String;
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        const std::string digits = Trim(data.substr(6));
        // Checked before stoul, which throws when there are no digits and stops silently at a
        // wrong character. Eight digits at most keep the number within 32 bits.
        if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            })) {
            why = "a dword that is not 1 to 8 hexadecimal digits";
            return false;
        }
        value.kind = RegValue::Kind::Integer;
        value.number = static_cast<int32_t>(std::stoul(digits, nullptr, 16));
        return true;
    }
    if (StartsWithNoCase(data, "hex")) {
        const size_t colon = data.find(':');
        std::string bytes;
        if (colon == std::string::npos || !ParseHexBytes(data.substr(colon + 1), bytes)) {
            why = "hexadecimal data that is not bytes separated by commas";
            return false;
        }
        // Only hex(1) is decoded. Other hex data is checked, but its bytes are not kept in value,
        // so it survives only through the original line in its item.
        if (FoldName(data.substr(0, colon)) == "hex(1)") {
            if (bytes.size() % 2 != 0) {
                why = "a hex(1) string with an odd number of bytes";
                return false;
            }
            value.kind = RegValue::Kind::String;
            // The zero unit at the end of the data becomes a NUL that the loop below takes off;
            // HexString puts it back when writing.
            value.text = Utf16LeToUtf8(bytes);
            while (!value.text.empty() && value.text.back() == '\0') value.text.pop_back();
        } else {
            value.kind = RegValue::Kind::Other;
        }
        return true;
    }
    why = data == "-" ? "a value deletion (\"name\"=-), which only an import file may hold"
                      : "value data that is neither \"text\", dword: nor hex:";
    return false;
}

// A value continued over several lines is stored with plain \n between them; this gives them the
// file's own line break.
std::string WithEol(const std::string& text, const std::string& eol) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

std::string DataText(const RegValue& v) {
    if (v.kind == RegValue::Kind::Integer) {
        char buf[16];
        // The cast prints a negative number as its 32 bits: -1 gives dword:ffffffff, and 10 gives
        // dword:0000000a.
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<uint32_t>(v.number));
        return buf;
    }
    if (v.text.find_first_of("\r\n") != std::string::npos) return HexString(v.text);
    return Quote(v.text);
}

}  // namespace

// No part between backslashes may be empty, so the path can be cut at any backslash and still give
// a key.
bool ValidKeyPath(const std::string& path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    return path.find("\\\\") == std::string::npos;
}

std::string FoldName(const std::string& name) { return AsciiLower(name); }

std::optional<RegFile> RegFile::Parse(const std::string& input, std::string* error) {
    std::string text = input;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // The mark's two bytes are cut off and the rest converted, so the code below deals with UTF-8
    // alone.
    if (text.rfind("\xFF\xFE", 0) == 0) text = Utf16LeToUtf8(text.substr(2));  // as regedit saves

    std::vector<std::string> lines;
    RegFile file;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // lines is empty only at the first line, so that line's ending decides the line break
            // Serialize uses for the whole file.
            if (lines.empty()) file.eol_ = "\r\n";
        }
        lines.push_back(line);
        // A line break at the very end adds no empty line, because start then equals the size and
        // the loop stops.
        start = end + 1;
    }

    // n counts from 0, the message from 1. The first failure ends the parse, and error may be
    // null.
    auto fail = [&](size_t n, const std::string& why) {
        if (error) *error = "line " + std::to_string(n + 1) + ": " + why;
        return std::nullopt;
    };

    size_t n = 0;
    while (n < lines.size() && Trim(lines[n]).empty()) ++n;
    if (n == lines.size()) return file;  // an empty file holds no keys
    const std::string header = Trim(lines[n]);
    if (header != kHeader5 && header != kHeader4)
        return fail(n, std::string("the first line is not \"") + kHeader5 + "\"");
    file.header_ = header;
    // Leaves only the lines read below to stand between the header and the first key.
    file.preamble_.clear();

    Section* section = nullptr;
    for (++n; n < lines.size(); ++n) {
        const std::string trimmed = Trim(lines[n]);
        if (trimmed.empty() || trimmed[0] == ';') {
            // Kept as an item at its place among the values, so that Serialize can put it back
            // there.
            if (section)
                section->items.push_back({false, lines[n], {}, {}});
            else
                file.preamble_.push_back(lines[n]);
            continue;
        }
        if (trimmed[0] == '[') {
            if (trimmed.back() != ']') return fail(n, "a key line without its closing ]");
            const std::string path = trimmed.substr(1, trimmed.size() - 2);
            if (!path.empty() && path[0] == '-')
                return fail(n, "a key deletion ([-...]), which only an import file may hold");
            if (!ValidKeyPath(path) || !StartsWithNoCase(path, "HKEY_"))
                return fail(n, "a key path that does not begin with a root such as HKEY_CURRENT_USER");
            // A key given again goes on in its first section, so a folded path has one section and
            // one entry in index_.
            section = file.FindSection(path);
            if (!section) {
                file.sections_.push_back({path, {}});
                file.index_[FoldName(path)] = file.sections_.size() - 1;
                section = &file.sections_.back();
            }
            continue;
        }
        if (!section) return fail(n, "a value before the first key");

        std::string name, why;
        size_t pos = 0;
        // "@" is the key's default value. It is held under an empty name, which Serialize turns
        // back into "@".
        if (trimmed[0] == '@') {
            pos = 1;
        } else if (trimmed[0] != '"' || !ParseQuoted(trimmed, pos, name, why)) {
            return fail(n, why.empty() ? "a line that is neither a key, a value nor a comment" : why);
        }
        while (pos < trimmed.size() && (trimmed[pos] == ' ' || trimmed[pos] == '\t')) ++pos;
        if (pos == trimmed.size() || trimmed[pos] != '=') return fail(n, "a value name without \"=\" after it");
        std::string data = Trim(trimmed.substr(pos + 1));
        // n moves on over continuation lines, but an error should name the line where the value
        // begins.
        const size_t first = n;
        std::string original = lines[n];
        // The hex test comes first because a backslash at the end of other data is no
        // continuation. The joined text keeps its backslashes and breaks, which ParseHexBytes
        // skips.
        while (StartsWithNoCase(data, "hex") && data.back() == '\\' && n + 1 < lines.size()) {
            data += "\n" + lines[++n];
            original += "\n" + lines[n];
        }

        RegValue value;
        if (!ParseData(data, value, why)) return fail(first, why);
        // A name given twice: the later line holds, as an import would leave it.
        auto same = std::find_if(section->items.begin(), section->items.end(),
                                 [&](const Item& it) { return it.is_value && FoldName(it.name) == FoldName(name); });
        if (same != section->items.end())
            *same = {true, original, name, value};
        else
            section->items.push_back({true, original, name, value});
    }
    return file;
}

std::string RegFile::Serialize() const {
    std::string out = header_ + eol_;
    for (const std::string& line : preamble_) out += line + eol_;
    for (const Section& s : sections_) {
        out += "[" + s.path + "]" + eol_;
        for (const Item& it : s.items) {
            // An empty line marks a value that SetValue added or changed; a value from Parse has
            // its source line here.
            if (it.is_value && it.line.empty())
                out += (it.name.empty() ? std::string("@") : Quote(it.name)) + "=" + DataText(it.value) + eol_;
            else
                out += WithEol(it.line, eol_) + eol_;
        }
    }
    return out;
}

RegFile::Section* RegFile::FindSection(const std::string& path) {
    const auto it = index_.find(FoldName(path));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

bool RegFile::KeyExists(const std::string& path) const {
    if (!ValidKeyPath(path)) return false;
    const std::string folded = FoldName(path);
    if (index_.count(folded)) return true;
    // A key also exists through keys below it: with only HKEY_CURRENT_USER\A\B stored,
    // HKEY_CURRENT_USER\A exists. As index_ is ordered, the first entry from this prefix on
    // settles it, and the closing backslash keeps AB from counting as below A.
    const std::string below = folded + "\\";
    const auto it = index_.lower_bound(below);
    return it != index_.end() && it->first.compare(0, below.size(), below) == 0;
}

// An empty name asks for the default value. Null means that the key has no section or the section
// lacks the value. The pointer leads into the stored item, so use it before changing the file.
const RegValue* RegFile::FindValue(const std::string& path, const std::string& name) const {
    const auto it = index_.find(FoldName(path));
    if (it == index_.end()) return nullptr;
    const std::string folded = FoldName(name);
    for (const Item& item : sections_[it->second].items)
        if (item.is_value && FoldName(item.name) == folded) return &item.value;
    return nullptr;
}

// The path must have no section yet, or index_ would lose the earlier one.
void RegFile::AddSection(const std::string& path) {
    // Keys are separated by a blank line, as in an export.
    std::vector<std::string>* last_lines = nullptr;
    if (sections_.empty()) {
        last_lines = &preamble_;
    } else if (sections_.back().items.empty() || sections_.back().items.back().is_value ||
               !Trim(sections_.back().items.back().line).empty()) {
        sections_.back().items.push_back({false, "", {}, {}});
    }
    // last_lines is set only while there are no sections; the blank line then closes the preamble,
    // unless one already does.
    if (last_lines && (last_lines->empty() || !Trim(last_lines->back()).empty())) last_lines->push_back("");
    // The section starts with a blank line as its last item. SetValue inserts in front of it, so
    // the next AddSection finds it there and adds no second one.
    sections_.push_back({path, {{false, "", {}, {}}}});
    index_[FoldName(path)] = sections_.size() - 1;
}

void RegFile::CreateKey(const std::string& path) {
    // Every new key from the one below the root down gets its section, as an export lists them.
    // Parents that exist already, if only through keys below them, stay as they are written.
    for (size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
        // For HKEY_CURRENT_USER\A\B the parents are the root, which has no backslash and is passed
        // over, and HKEY_CURRENT_USER\A.
        const std::string parent = path.substr(0, cut);
        if (parent.find('\\') != std::string::npos && !KeyExists(parent)) AddSection(parent);
    }
    // Asks for the section itself, not KeyExists: a key known only through keys below it still
    // needs a section for SetValue to write into.
    if (!FindSection(path)) AddSection(path);
}

void RegFile::SetValue(const std::string& path, const std::string& name, RegValue value) {
    CreateKey(path);
    // Looked up after CreateKey, which may add sections and makes sure that this one is there.
    Section& s = *FindSection(path);
    for (Item& it : s.items) {
        if (it.is_value && FoldName(it.name) == FoldName(name)) {
            const RegValue& was = it.value;
            if (was.kind == value.kind && was.text == value.text && was.number == value.number)
                return;  // kept as written
            it.value = std::move(value);
            // Makes Serialize write the new data. The item keeps its place and the old spelling of
            // its name.
            it.line.clear();
            return;
        }
    }
    // A new value goes after the key's last line that is not blank.
    size_t at = s.items.size();
    while (at > 0 && !s.items[at - 1].is_value && Trim(s.items[at - 1].line).empty()) --at;
    // With a value, a comment and a blank line in the section, at is 2 and the new value goes
    // between the last two. Its empty line has Serialize build the text.
    s.items.insert(s.items.begin() + static_cast<std::ptrdiff_t>(at), Item{true, {}, name, std::move(value)});
}

bool RegFile::DeleteKey(const std::string& path) {
    if (!KeyExists(path)) return false;
    const std::string folded = FoldName(path);
    // With the backslash, deleting A takes A\B along but leaves AB.
    const std::string below = folded + "\\";
    std::erase_if(sections_, [&](const Section& s) {
        const std::string f = FoldName(s.path);
        return f == folded || f.compare(0, below.size(), below) == 0;
    });
    // Erasing moves later sections forward, so the positions in index_ are wrong until it is
    // rebuilt.
    Reindex();
    return true;
}

void RegFile::Reindex() {
    index_.clear();
    for (size_t i = 0; i < sections_.size(); ++i) index_[FoldName(sections_[i].path)] = i;
}

}  // namespace skiffrail
