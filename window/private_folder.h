// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace skiffrail {

// The window's private folder for members dragged out or opened lives in the temporary folder as
// "skiffrail-PID-XXXXXX", readable by the user alone. Its owner removes it at the end; the PID in
// its name tells a later start whether the owner still runs, so that a folder left by one that
// was killed goes too.

// The template for QTemporaryDir: this process's folder under tempPath.
QString PrivateFolderTemplate(const QString& tempPath);

// Removes the private folders under tempPath that belong to this user and whose program no
// longer runs. Anything else there is left alone: other users' folders, links, files, names of
// another shape. Returns how many were removed.
int RemoveDeadPrivateFolders(const QString& tempPath);

}  // namespace skiffrail
