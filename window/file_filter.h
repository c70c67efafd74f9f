// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <string>

namespace skiffrail {

// A file-open filter written as "description|patterns|description|patterns..." (patterns
// separated by ";") in the form Qt's file dialog takes: one "description (pattern pattern)" per
// pair. A description that already ends with its patterns in brackets is not given them twice;
// "*.*" means every file, as "*" does here.
QStringList QtNameFilters(const std::string& filter);

}  // namespace skiffrail
