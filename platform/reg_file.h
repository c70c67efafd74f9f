// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace skiffrail {

// One value as a registry export file holds it. Values of kinds this program does not use
// (binary, multi-string, ...) are Other: their lines are written back unchanged.
struct RegValue {
    enum class Kind { String, Integer, Other };
    Kind kind = Kind::String;
    std::string text;    // String: the value
    int32_t number = 0;  // Integer: the value

    static RegValue String(std::string s) { return {Kind::String, std::move(s), 0}; }
    static RegValue Integer(int32_t n) { return {Kind::Integer, {}, n}; }
};

// A registry export file ("Windows Registry Editor Version 5.00") read into memory with
// everything a person may have written in it: comments, blank lines and keys of any root
// survive a save. Key and value names match without regard to case (ASCII letters).
class RegFile {
public:
    // Parses text; on failure returns nothing and puts "line N: why" into *error.
    static std::optional<RegFile> Parse(const std::string& text, std::string* error);

    std::string Serialize() const;

    // Full key paths begin with their root's name ("HKEY_CURRENT_USER\SOFTWARE\...").
    // A key exists when it has a section or a key below it has one.
    bool KeyExists(const std::string& path) const;
    const RegValue* FindValue(const std::string& path, const std::string& name) const;

    // Creates the key and any missing parent up to, not including, the root.
    void CreateKey(const std::string& path);
    void SetValue(const std::string& path, const std::string& name, RegValue value);
    // Deletes the key with its values and every key below it; false when it did not exist.
    bool DeleteKey(const std::string& path);

private:
    struct Item {  // one line (or a value's lines) inside a key's section
        bool is_value = false;
        std::string line;  // the line(s) as read: a comment, a blank line, or a value not
                           // changed since; empty for a value this program has set
        std::string name;  // value name as written; empty for the default value
        RegValue value;
    };
    struct Section {
        std::string path;  // as written
        std::vector<Item> items;
    };

    Section* FindSection(const std::string& path);
    void AddSection(const std::string& path);
    void Reindex();

    std::string header_ = "Windows Registry Editor Version 5.00";
    std::vector<std::string> preamble_{""};  // lines between the header and the first key
    std::vector<Section> sections_;
    std::map<std::string, size_t> index_;  // folded path -> section
    std::string eol_ = "\n";
};

// Lower-cases ASCII letters: how key and value names are compared.
std::string FoldName(const std::string& name);

// Whether a key path has no empty part ("A\\B" and a trailing "\" name no key).
bool ValidKeyPath(const std::string& path);

}  // namespace skiffrail
