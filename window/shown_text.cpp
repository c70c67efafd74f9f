// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/shown_text.h"

#include "core/control_escapes.h"

namespace skiffrail {

QString PlainToolTip(const QString& text) {
    // Returns before the wrapping, which would make a non-empty string even of no text.
    if (text.isEmpty()) return {};
    // Escaping turns "a<b" into "a&lt;b" inside the paragraph.
    return "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

QString ShownName(const std::string& name) { return QString::fromStdString(EscapeBidiControls(name)); }

}  // namespace skiffrail
