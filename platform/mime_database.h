// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skiffrail {

// The freedesktop shared MIME database, read from the files update-mime-database writes in each
// mime folder of the XDG data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS): mime.cache, types
// and one TYPE.xml per type. It answers as Qt's QMimeDatabase does on the
// same files, so that the window and the lister show the same type names without the lister
// loading Qt. Each file is read once, when first needed; safe from any thread.

// The type that the file name's globs give (the first by name of the best matches), or nothing.
std::optional<std::string> MimeTypeOfFileName(std::string_view fileName);

// The type of that name or alias (names are case-sensitive), or nothing when there is none.
std::optional<std::string> MimeTypeNamed(std::string_view name);

// The description of a type, in the user's language where the database has it (as gettext
// chooses: LANGUAGE, unless LC_ALL, LC_MESSAGES or LANG makes the locale C or POSIX, else that
// locale), else untranslated; the type's name when it has none.
// type is one that MimeTypeNamed gave.
std::string MimeTypeComment(const std::string& type);

// The generic icon name of a type; "MEDIA-x-generic" (its media part) when the database names none.
std::string MimeTypeGenericIcon(const std::string& type);

}  // namespace skiffrail
