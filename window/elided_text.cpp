#include "window/elided_text.h"

namespace skiffrail {

QString ElidedAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    QString kept = cut.endsWith(ellipsis) ? cut.chopped(1) : cut;
    // elidedText cuts mid-word too: back to the last space, unless the word begins early.
    const qsizetype space = kept.lastIndexOf(u' ');
    if (kept.size() < text.size() && !text.at(kept.size()).isSpace() && space > kept.size() / 2) kept.truncate(space);
    while (!kept.isEmpty() && (kept.back().isSpace() || kept.back() == u',' || kept.back() == u':')) kept.chop(1);
    return kept + ellipsis;
}

}  // namespace skiffrail
