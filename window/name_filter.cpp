// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/name_filter.h"

#include <algorithm>

namespace skiffrail {

namespace {

// Whether the whole of name matches pattern; both case-folded. The usual greedy walk that
// backs up to the last "*": linear in practice, never exponential.
bool WholeMatch(QStringView pattern, QStringView name) {
    qsizetype p = 0, n = 0, star = -1, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace

NameFilter::NameFilter(const QString& text)
    : text_(text.trimmed().toCaseFolded()), pattern_(text_.contains(u'*') || text_.contains(u'?')) {}

bool NameFilter::Matches(const QString& name) const {
    if (text_.isEmpty()) return true;
    const QString folded = name.toCaseFolded();
    if (!pattern_) return folded.contains(text_);
    if (WholeMatch(text_, folded)) return true;
    const qsizetype slash = std::max(folded.lastIndexOf(u'/'), folded.lastIndexOf(u'\\'));
    return slash >= 0 && WholeMatch(text_, QStringView(folded).mid(slash + 1));
}

}  // namespace skiffrail
