#pragma once

#include <QFontMetrics>
#include <QString>

namespace skiffrail {

// text as it fits in width pixels of metrics' font: whole when it fits; else cut after its last
// whole word that fits (anywhere, when that would keep less than half of what fits), without
// trailing spaces or punctuation, and ended with "…".
QString ElidedAtWord(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace skiffrail
