// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace skiffrail {

// A text that many entries share (a type name, attribute letters): the program keeps one copy of
// each, and an entry holds a pointer to it. Read like a const std::string.
class SharedText {
public:
    SharedText() = default;
    SharedText(const std::string& text);                             // NOLINT: assigned from texts like a string
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

    operator const std::string&() const { return *text_; }  // NOLINT
    const std::string& str() const { return *text_; }
    bool empty() const { return text_->empty(); }
    size_t size() const { return text_->size(); }
    const char* c_str() const { return text_->c_str(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_; }
    friend bool operator==(const SharedText& a, const std::string& b) { return *a.text_ == b; }
    friend bool operator==(const SharedText& a, const char* b) { return *a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << *t.text_; }

private:
    const std::string* text_ = &Empty();
    static const std::string& Empty();
};

// A text that most entries lack (a member's comment): nothing but a null pointer when empty.
// Read like a const std::string; copies copy the text.
class RareText {
public:
    RareText() = default;
    RareText(std::string text) { *this = std::move(text); }      // NOLINT: assigned from texts like a string
    RareText(const char* text) : RareText(std::string(text)) {}  // NOLINT
    RareText(const RareText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    RareText(RareText&&) noexcept = default;
    RareText& operator=(const RareText& other) { return *this = RareText(other); }
    RareText& operator=(RareText&&) noexcept = default;
    RareText& operator=(std::string text) {
        text_ = text.empty() ? nullptr : std::make_unique<std::string>(std::move(text));
        return *this;
    }
    RareText& operator=(const char* text) { return *this = std::string(text); }

    operator const std::string&() const { return str(); }  // NOLINT
    const std::string& str() const;
    bool empty() const { return !text_; }
    size_t size() const { return text_ ? text_->size() : 0; }

    friend bool operator==(const RareText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const RareText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const RareText& t) { return out << t.str(); }

private:
    std::unique_ptr<std::string> text_;
};

}  // namespace skiffrail
