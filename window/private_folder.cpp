// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/private_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <climits>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skiffrail {

namespace {

constexpr char kPrefix[] = "skiffrail-";

// Whether a process of that number exists: only a missing one answers ESRCH (one of another
// user answers EPERM).
bool Runs(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

}  // namespace

QString PrivateFolderTemplate(const QString& tempPath) {
    return tempPath + "/" + kPrefix + QString::number(::getpid()) + "-XXXXXX";
}

int RemoveDeadPrivateFolders(const QString& tempPath) {
    // QTemporaryDir puts six letters and digits in place of the X's.
    static const QRegularExpression kName(QStringLiteral("^skiffrail-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names =
        QDir(tempPath).entryList({QString(kPrefix) + "*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = kName.match(name);
        if (!match.hasMatch()) continue;
        const long pid = match.captured(1).toLong();
        if (pid > INT_MAX || Runs(pid)) continue;
        const QString path = tempPath + "/" + name;
        // The entry itself, not what a link points to: a folder this user made.
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (QDir(path).removeRecursively()) ++removed;
    }
    return removed;
}

}  // namespace skiffrail
