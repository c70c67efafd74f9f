// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/elided_text.h"

#include <algorithm>

namespace skiffrail {

QString ElidedAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    // Without the ellipsis, kept is a plain start of text, so kept.size() is the index of the
    // first character left out.
    QString kept = cut.endsWith(ellipsis) ? cut.chopped(1) : cut;
    // elidedText cuts mid-word too: back to the last space, unless the word begins early.
    const qsizetype space = kept.lastIndexOf(u' ');
    // "one two three" cut to "one two th" has its last space at 7, past half of 10, so "one two"
    // is kept. When the character left out is a space, the last word is whole already.
    if (kept.size() < text.size() && !text.at(kept.size()).isSpace() && space > kept.size() / 2) kept.truncate(space);
    while (!kept.isEmpty() && (kept.back().isSpace() || kept.back() == u',' || kept.back() == u':')) kept.chop(1);
    return kept + ellipsis;
}

QString ElidedPath(const QString& name, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(name) <= width) return name;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // A slash at index 0, or none, leaves no folders to shorten.
    if (slash > 0) {
        const QString last = name.mid(slash);
        const QString folders =
            metrics.elidedText(name.left(slash), Qt::ElideRight, width - metrics.horizontalAdvance(last));
        // elidedText gives "…" alone, or nothing, when no character fits.
        const QString shown = folders + last;
        // The joined text is measured again: the last part alone may be wider than width.
        if (folders.size() > 1 && metrics.horizontalAdvance(shown) <= width) return shown;
    }
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

}  // namespace skiffrail
