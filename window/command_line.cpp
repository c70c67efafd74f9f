// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/command_line.h"

#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace skiffrail {

std::string AddressFromArgument(const std::string& argument) {
    const QString text = QString::fromStdString(argument);
    if (text.startsWith("file:", Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (url.isLocalFile()) return url.toLocalFile().toStdString();
        return argument;
    }
    // Rooted paths, URLs, names starting with two backslashes and drive letters such as "C:" are
    // not looked up; "docs/a.zip" is, from the current folder.
    const bool relative = !text.isEmpty() && !text.startsWith('/') && !text.contains("://") &&
                          !text.startsWith("\\\\") && !(text.size() >= 2 && text[1] == ':');
    // A directory or a missing file fails isFile() and is returned as typed.
    if (relative && QFileInfo(text).isFile()) return QFileInfo(text).absoluteFilePath().toStdString();
    return argument;
}

}  // namespace skiffrail
