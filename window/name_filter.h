// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace skiffrail {

// What the filter field keeps: names that contain its text, or, when the text holds a "*" or a
// "?", names that the text matches as a pattern ("*" any run of characters, "/" included; "?"
// one character), whole or after their last "/" or "\". Case is ignored; spaces at both ends
// are not part of it. An empty text keeps every name.
class NameFilter {
public:
    NameFilter() = default;
    explicit NameFilter(const QString& text);

    bool Empty() const { return text_.isEmpty(); }
    bool Matches(const QString& name) const;

private:
    QString text_;  // case-folded
    bool pattern_ = false;
};

}  // namespace skiffrail
