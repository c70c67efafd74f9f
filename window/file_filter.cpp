// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/file_filter.h"

#include <QString>

namespace skiffrail {

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Steps by pairs; a last description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        const QString written = " (" + patterns + ")";
        // Compared before the patterns are split, while both still use ";": "Zip
        // (*.zip;*.jar)|*.zip;*.jar" is cut to "Zip" and becomes "Zip (*.zip *.jar)".
        if (description.endsWith(written)) description.chop(written.size());
        QStringList list = patterns.split(';', Qt::SkipEmptyParts);
        for (QString& p : list) {
            p = p.trimmed();
            if (p == "*.*") p = "*";
        }
        filters << description + " (" + list.join(' ') + ")";
    }
    return filters;
}

}  // namespace skiffrail
