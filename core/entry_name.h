// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace skiffrail {

class NameArena;

// A member's name. While a reader fills an entry the name owns its bytes; once the entry is in
// the table they sit in the table's arena and the name only points at them, so a listed name
// costs its bytes and nothing else (no allocation of its own). Read like a const std::string.
// A copy owns its bytes, so that it outlives the table; a move takes the other's.
class EntryName {
public:
    EntryName() = default;
    EntryName(std::string_view text) { Own(text); }  // NOLINT: assigned from texts like a string
    EntryName(const std::string& text) : EntryName(std::string_view(text)) {}  // NOLINT
    EntryName(const char* text) : EntryName(std::string_view(text)) {}         // NOLINT
    EntryName(const EntryName& other);
    EntryName(EntryName&& other) noexcept;
    EntryName& operator=(const EntryName& other);
    EntryName& operator=(EntryName&& other) noexcept;
    ~EntryName() { Release(); }

    operator std::string_view() const { return {data_, size_}; }  // NOLINT
    operator std::string() const { return str(); }                // NOLINT: a copy, where a string is wanted
    std::string_view view() const { return {data_, size_}; }
    std::string str() const { return {data_, size_}; }
    const char* data() const { return data_; }
    const char* c_str() const { return data_; }  // always followed by a zero byte
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char back() const { return data_[size_ - 1]; }

    // Moves the bytes into the arena; the name then points there.
    void Settle(NameArena& arena);

    friend bool operator==(const EntryName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const EntryName& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const EntryName& a, const char* b) { return a.view() == b; }
    friend bool operator==(const EntryName& a, const EntryName& b) { return a.view() == b.view(); }
    friend std::string operator+(const EntryName& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const std::string& a, const EntryName& b) { return a + b.str(); }
    friend std::string operator+(const EntryName& a, const EntryName& b) { return a.str().append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const EntryName& n) { return out << n.view(); }

private:
    void Own(std::string_view text);
    void Release();

    const char* data_ = "";
    uint32_t size_ = 0;
    bool owned_ = false;
};

// The bytes of the listed names, in large blocks that never move, freed all at once.
class NameArena {
public:
    // Copies text and a terminating zero; the copy holds until Clear.
    const char* Keep(std::string_view text);
    void Clear();

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;  // in the last block
    size_t room_ = 0;  // of the last block
};

}  // namespace skiffrail
