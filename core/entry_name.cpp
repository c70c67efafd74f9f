// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/entry_name.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace skiffrail {

// Stores member names either in a heap block of their own or in a NameArena shared by many names;
// owned_ tells which, and so whether Release frees the bytes. Copies get their own block, even
// from a settled name, while moves take the pointer and leave the source empty. Settle moves a
// name into the arena, after which it must not be read once the arena is cleared or gone.
void EntryName::Own(std::string_view text) {
    // Names come from 16- and 32-bit length fields; a longer one is a reader's fault.
    if (text.size() >= UINT32_MAX) throw std::length_error("member name too long");
    if (text.empty()) return;
    char* bytes = new char[text.size() + 1];
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    data_ = bytes;
    size_ = static_cast<uint32_t>(text.size());
    owned_ = true;
}

void EntryName::Release() {
    if (owned_) delete[] data_;
    data_ = "";
    size_ = 0;
    owned_ = false;
}

EntryName::EntryName(const EntryName& other) { Own(other.view()); }

EntryName::EntryName(EntryName&& other) noexcept
    : data_(std::exchange(other.data_, "")),
      size_(std::exchange(other.size_, 0)),
      owned_(std::exchange(other.owned_, false)) {}

EntryName& EntryName::operator=(const EntryName& other) {
    // The copy is made first, so a failed allocation leaves this name as it was.
    if (this != &other) *this = EntryName(other);
    return *this;
}

EntryName& EntryName::operator=(EntryName&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, "");
        size_ = std::exchange(other.size_, 0);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

void EntryName::Settle(NameArena& arena) {
    if (empty()) return;
    const uint32_t size = size_;
    // Keep must copy the bytes before Release frees them, and Release also resets size_, hence the
    // saved size.
    const char* kept = arena.Keep(view());
    Release();
    data_ = kept;
    size_ = size;
}

namespace {
constexpr size_t kBlock = 256 * 1024;
}

const char* NameArena::Keep(std::string_view text) {
    const size_t need = text.size() + 1;
    // An arena without blocks has no room, so the first name opens one. Older blocks stay where
    // they are, which keeps the pointers already given out valid.
    if (need > room_ - used_) {
        // A name longer than a block gets a block of its own size.
        room_ = std::max(kBlock, need);
        blocks_.emplace_back(new char[room_]);
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    used_ += need;
    return at;
}

void NameArena::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    used_ = room_ = 0;
}

}  // namespace skiffrail
