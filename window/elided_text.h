// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetrics>
#include <QString>

namespace skiffrail {

// text as it fits in width pixels of metrics' font: whole when it fits; else cut after its last
// whole word that fits (anywhere, when that would keep less than half of what fits), without
// trailing spaces or punctuation, and ended with "…".
QString ElidedAtWord(const QString& text, const QFontMetrics& metrics, int width);

// A member's name as it fits in width pixels: whole when it fits; else its last part (after the
// last / or \) whole, after as much of the folders' start as fits and "…"; when not even one
// character of the folders fits beside it, cut in its middle.
QString ElidedPath(const QString& name, const QFontMetrics& metrics, int width);

}  // namespace skiffrail
