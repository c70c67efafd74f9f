// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/entry_texts.h"

#include <mutex>
#include <unordered_set>

namespace skiffrail {

namespace {

// The shared texts of the program's run: type names and attribute letters, a few hundred at most.
// Nodes of an unordered set stay where they are, so pointers to them hold.
std::unordered_set<std::string>& Pool() {
    static std::unordered_set<std::string> pool;
    return pool;
}

std::mutex& PoolMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

const std::string& SharedText::Empty() {
    static const std::string empty;
    return empty;
}

SharedText::SharedText(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard<std::mutex> lock(PoolMutex());
    text_ = &*Pool().insert(text).first;
}

const std::string& RareText::str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
}

}  // namespace skiffrail
